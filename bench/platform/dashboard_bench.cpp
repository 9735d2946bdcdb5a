// SPDX-License-Identifier: Apache-2.0
// Builds and lays out a dashboard-like tree of about 120 views in a shown window.
// Reported time: building the tree, installing it in the window and one full
// measure + allocate pass at phone size. Tearing the tree down is not counted.

#include "platform/button.h"
#include "platform/label.h"
#include "platform/scroll_view.h"
#include "platform/stack_view.h"
#include "platform/window.h"
#include "tests/support/testing.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace platform;

int viewCount = 0;

template <typename T>
std::shared_ptr<T> counted(std::shared_ptr<T> view) {
    ++viewCount;
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    return view;
}

std::shared_ptr<Label> label(const std::string& text, int lines) {
    auto l = counted(Label::create());
    l->setText(text);
    l->setFont(Font::monospacedSystemFont(9.5, FontWeight::Medium));
    l->setTextColor(Color::rgb(226, 232, 240, 1));
    l->setNumberOfLines(lines);
    return l;
}

std::shared_ptr<StackView> stack(LayoutAxis axis, StackDistribution distribution, double spacing) {
    auto s = counted(StackView::create());
    s->setAxis(axis);
    s->setDistribution(distribution);
    s->setSpacing(spacing);
    return s;
}

std::shared_ptr<StackView> card(const Color& border) {
    auto c = stack(LayoutAxis::Vertical, StackDistribution::Fill, 5);
    c->setLayoutMarginsRelativeArrangement(true);
    c->setDirectionalLayoutMargins({8, 10, 8, 10});
    c->setBackgroundColor(Color::rgb(9, 18, 34, 0.96));
    c->layer().setCornerRadius(9);
    c->layer().setBorderWidth(1);
    c->layer().setBorderColor(border);
    return c;
}

std::shared_ptr<StackView> buttonRow(int count, double height) {
    auto row = stack(LayoutAxis::Horizontal, StackDistribution::FillEqually, 4);
    for (int i = 0; i < count; ++i) {
        auto b = counted(Button::create(ButtonType::System));
        ++viewCount;  // its title label
        b->setTitle("🌀 Button " + std::to_string(i), ControlState::Normal);
        b->titleLabel()->setFont(Font::systemFont(10.5, FontWeight::Bold));
        b->layer().setCornerRadius(6);
        b->layer().setBorderWidth(1);
        b->heightAnchor().constraintEqualToConstant(height)->setActive(true);
        b->addAction([] {}, ControlEvent::TouchUpInside);
        row->addArrangedSubview(b);
    }
    return row;
}

class Dashboard : public ViewController {
protected:
    void viewDidLoad() override {
        View& root = view();
        ++viewCount;
        root.setBackgroundColor(Color::rgb(4, 9, 20, 1));
        auto& safe = root.safeAreaLayoutGuide();
        auto header = counted(View::create());
        header->setBackgroundColor(Color::rgb(7, 16, 32, 1));
        root.addSubview(header);
        auto badge = label("📱 BRAND · IPHONE POCKET EDGE CELL", 1);
        auto title = label("Jorvald Halvane — Personal AI Guide & 10-Sensor Cell", 1);
        auto tabs = buttonRow(4, 32);
        header->addSubview(badge);
        header->addSubview(title);
        header->addSubview(tabs);
        auto scroll = counted(ScrollView::create());
        root.addSubview(scroll);
        auto content = stack(LayoutAxis::Vertical, StackDistribution::Fill, 10);
        scroll->addSubview(content);
        activateConstraints({
            header->topAnchor().constraintEqualTo(safe.topAnchor()),
            header->leadingAnchor().constraintEqualTo(root.leadingAnchor()),
            header->trailingAnchor().constraintEqualTo(root.trailingAnchor()),
            badge->topAnchor().constraintEqualTo(header->topAnchor(), 6),
            badge->leadingAnchor().constraintEqualTo(header->leadingAnchor(), 12),
            badge->trailingAnchor().constraintEqualTo(header->trailingAnchor(), -12),
            title->topAnchor().constraintEqualTo(badge->bottomAnchor(), 2),
            title->leadingAnchor().constraintEqualTo(header->leadingAnchor(), 12),
            title->trailingAnchor().constraintEqualTo(header->trailingAnchor(), -12),
            tabs->topAnchor().constraintEqualTo(title->bottomAnchor(), 6),
            tabs->leadingAnchor().constraintEqualTo(header->leadingAnchor(), 10),
            tabs->trailingAnchor().constraintEqualTo(header->trailingAnchor(), -10),
            tabs->heightAnchor().constraintEqualToConstant(32),
            tabs->bottomAnchor().constraintEqualTo(header->bottomAnchor(), -8),
            scroll->topAnchor().constraintEqualTo(header->bottomAnchor()),
            scroll->leadingAnchor().constraintEqualTo(root.leadingAnchor()),
            scroll->trailingAnchor().constraintEqualTo(root.trailingAnchor()),
            scroll->bottomAnchor().constraintEqualTo(safe.bottomAnchor()),
            content->topAnchor().constraintEqualTo(scroll->topAnchor(), 10),
            content->leadingAnchor().constraintEqualTo(scroll->leadingAnchor(), 10),
            content->trailingAnchor().constraintEqualTo(scroll->trailingAnchor(), -10),
            content->bottomAnchor().constraintEqualTo(scroll->bottomAnchor(), -14),
            content->widthAnchor().constraintEqualTo(scroll->widthAnchor(), -20),
        });

        const std::string longText =
            "“Study 65 Cosmology & Exascale Shear: We audited 100% of the 269,877-byte corpus with 0 drift.”";
        auto guide = card(Color::rgb(253, 224, 71, 0.55));
        guide->addArrangedSubview(label("🗣️ JORVALD HALVANE · LIVE VOCAL-TRACT & STUDY GUIDE", 0));
        guide->addArrangedSubview(label(longText, 0));
        guide->addArrangedSubview(buttonRow(5, 26));
        content->addArrangedSubview(guide);

        auto tuple = card(Color::rgb(52, 211, 153, 0.55));
        for (int i = 0; i < 3; ++i) tuple->addArrangedSubview(label("SEALED_POCKET_CELL: QUIET · seal=0123456789abcdef", 2));
        tuple->addArrangedSubview(buttonRow(3, 27));
        tuple->addArrangedSubview(buttonRow(2, 27));
        content->addArrangedSubview(tuple);

        auto almanac = card(Color::rgb(56, 189, 248, 0.45));
        almanac->addArrangedSubview(label("🌅 POOR QUILLET'S MORNING ALMANACK · 4-DOMAIN BRIEFING", 0));
        for (int i = 0; i < 4; ++i) {
            auto row = stack(LayoutAxis::Vertical, StackDistribution::Fill, 2);
            row->setLayoutMarginsRelativeArrangement(true);
            row->setDirectionalLayoutMargins({5, 8, 5, 8});
            row->addArrangedSubview(label("🌀 1. Atmosphere & Barometer (Study 09)", 0));
            row->addArrangedSubview(label(longText, 2));
            almanac->addArrangedSubview(row);
        }
        content->addArrangedSubview(almanac);

        auto sensors = card(Color::rgb(168, 85, 247, 0.45));
        sensors->addArrangedSubview(label("📡 10 ON-DEVICE IPHONE SENSORS QUANTIZED TO EXACT INTEGERS (ℤ × ℚ)", 0));
        auto rows = stack(LayoutAxis::Vertical, StackDistribution::Fill, 4);
        for (int i = 0; i < 10; ++i)
            rows->addArrangedSubview(label("• " + std::to_string(i + 1) + ". MEMS Barometer [CMAltimeter]: 94200000 mPa", 0));
        sensors->addArrangedSubview(rows);
        content->addArrangedSubview(sensors);

        auto controls = card(Color::rgb(56, 189, 248, 0.45));
        controls->addArrangedSubview(label("🎛️ CONTROLS", 0));
        for (int i = 0; i < 3; ++i) controls->addArrangedSubview(buttonRow(4, 27));
        for (int i = 0; i < 10; ++i) controls->addArrangedSubview(label("• history row " + std::to_string(i), 1));
        content->addArrangedSubview(controls);

        auto web = counted(View::create());
        web->setHidden(true);
        root.addSubview(web);
        auto bar = buttonRow(4, 28);
        web->addSubview(bar);
        activateConstraints({web->topAnchor().constraintEqualTo(scroll->topAnchor()),
                             web->leadingAnchor().constraintEqualTo(root.leadingAnchor()),
                             web->trailingAnchor().constraintEqualTo(root.trailingAnchor()),
                             web->bottomAnchor().constraintEqualTo(safe.bottomAnchor()),
                             bar->topAnchor().constraintEqualTo(web->topAnchor(), 4),
                             bar->leadingAnchor().constraintEqualTo(web->leadingAnchor(), 8),
                             bar->trailingAnchor().constraintEqualTo(web->trailingAnchor(), -8),
                             bar->heightAnchor().constraintEqualToConstant(28)});
    }
};

class Placeholder : public ViewController {};

// Each iteration gets a fresh, shown window (not timed), as the application does
// at start-up; GTK's constraint solver belongs to the window.
void BM_BuildAndLayOutDashboard(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>(Screen::main().bounds());
        window->setRootViewController(std::make_shared<Placeholder>());
        window->makeKeyAndVisible();
        platform::testing::waitForFrame(*window);
        viewCount = 0;
        state.ResumeTiming();

        auto dashboard = std::make_shared<Dashboard>();
        window->setRootViewController(dashboard);  // loads the view: builds the tree
        platform::testing::layoutNow(*window);

        state.PauseTiming();
        state.counters["views"] = viewCount;
        window.reset();
        dashboard.reset();
        platform::testing::runFor(std::chrono::milliseconds(1));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildAndLayOutDashboard)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
    platform::testing::initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
