// SPDX-License-Identifier: Apache-2.0
// Buttons, labels' styling and the window's controller lifecycle.

#include "support.h"

#include "platform/button.h"
#include "platform/label.h"
#include "platform/stack_view.h"
#include "platform/view_impl.h"

#include <gtk/gtk.h>

#include <array>
#include <cstdio>

namespace platform::test {
namespace {

using platform::testing::tap;
using platform::testing::waitForFrame;

// Checks buttons, label styling, text scaling and the window's controller lifecycle on real GTK
// widgets. Most tests put views under root(), call show() to have them laid out, then tap them,
// read frames and pixels, or measure the widgets behind them. The two scaling tests change
// gtk-xft-dpi on settings shared by the whole process, so a local guard puts the old value back,
// and they wait for a frame after a change before reading sizes. The WindowTest cases build their
// own Window, because they check its state before it is shown.
class ControlsTest : public WindowFixture {
protected:
    std::shared_ptr<Button> addButton(const std::string& title) {
        auto button = Button::create(ButtonType::System);
        button->setTranslatesAutoresizingMaskIntoConstraints(false);
        button->setTitle(title, ControlState::Normal);
        root().addSubview(button);
        activateConstraints({button->topAnchor().constraintEqualTo(root().topAnchor(), 40),
                             button->leadingAnchor().constraintEqualTo(root().leadingAnchor(), 40),
                             button->widthAnchor().constraintEqualToConstant(160),
                             button->heightAnchor().constraintEqualToConstant(40)});
        return button;
    }
};

TEST_F(ControlsTest, EveryTapRunsEveryActionOnceInOrder) {
    auto button = addButton("Tap");
    std::vector<int> calls;
    // Two actions for the same event must both stay registered; the numbers they push record the
    // order in which they ran.
    button->addAction([&calls] { calls.push_back(1); }, ControlEvent::TouchUpInside);
    button->addAction([&calls] { calls.push_back(2); }, ControlEvent::TouchUpInside);
    show();
    tap(*button);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    tap(*button);
    // The vector is not cleared between taps, so a dropped or doubled action on the second tap
    // would show up here.
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 2}));
}

// An action holds its owner weakly, as the screen code does; once the owner is
// gone the tap does nothing.
TEST_F(ControlsTest, ActionWhoseOwnerIsGoneDoesNothing) {
    struct Owner {
        int taps = 0;
    };
    auto owner = std::make_shared<Owner>();
    int runs = 0;
    auto button = addButton("Weak");
    // Only a weak pointer is captured: a shared one stored in the button would keep the owner
    // alive and the lock below would still succeed after the reset.
    button->addAction(
        [weak = std::weak_ptr<Owner>(owner), &runs] {
            // Counted before the lock, so the test can tell an action that ran and found no owner
            // from one that did not run.
            ++runs;
            if (auto strong = weak.lock()) ++strong->taps;
        },
        ControlEvent::TouchUpInside);
    show();
    tap(*button);
    EXPECT_EQ(owner->taps, 1);
    // Taken before the reset, to find out afterwards whether anything else still holds the owner.
    std::weak_ptr<Owner> watch = owner;
    owner.reset();
    tap(*button);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(runs, 2);
}

TEST_F(ControlsTest, ActionMayRemoveItsOwnButton) {
    auto button = addButton("Remove me");
    std::weak_ptr<Button> weak = button;
    int runs = 0;
    // The action is stored in the button itself, so capturing a shared pointer here would make a
    // cycle and the button could not be destroyed.
    button->addAction(
        [weak, &runs] {
            ++runs;
            // The locked pointer keeps the button alive during the removal. Once it goes out of
            // scope the button may lose its last owner while the tap is still being handled, which
            // is the case under test.
            if (auto b = weak.lock()) b->removeFromSuperview();
        },
        ControlEvent::TouchUpInside);
    show();
    Button* raw = button.get();
    // From here the view hierarchy keeps the button alive, so the raw pointer is good up to the
    // tap that removes it and must not be used after that.
    button.reset();
    tap(*raw);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(weak.expired());
}

TEST_F(ControlsTest, SystemButtonHasATintedCentredTitleAndNoBackgroundOfItsOwn) {
    // A known colour behind the button lets the pixel check below tell a see-through button from
    // one that paints its own background.
    const Color rootColor = Color::rgb(4, 9, 20, 1);
    root().setBackgroundColor(rootColor);
    auto button = addButton("OK");
    ASSERT_NE(button->titleLabel(), nullptr);
    EXPECT_EQ(button->title(ControlState::Normal), "OK");
    EXPECT_EQ(button->titleLabel()->text(), "OK");
    EXPECT_EQ(button->titleLabel()->textColor(), Color::rgb(0, 122, 255, 1));
    button->titleLabel()->setFont(Font::systemFont(11.5, FontWeight::Bold));
    show();

    const Rect title = button->titleLabel()->frameInWindow();
    const Rect frame = button->frameInWindow();
    // Compares vertical middles. One pixel of slack covers odd differences in height: a title 15
    // high in the 40 high button would start at 12.5.
    EXPECT_NEAR(title.origin.y + title.size.height / 2, frame.origin.y + frame.size.height / 2, 1);
    // The title's frame spans the whole button, so this frame says nothing about where the text
    // sits horizontally.
    EXPECT_EQ(title.size.width, frame.size.width);
    // The button starts at (40, 40), so this point is two pixels inside its corner and clear of
    // the title in the middle.
    auto corner = platform::testing::pixelAt(window(), 42, 42);
    EXPECT_EQ((std::array<int, 3>{corner.r, corner.g, corner.b}), (std::array<int, 3>{4, 9, 20}));

    // Set after the button is on screen: the new colour has to reach both the value kept for the
    // state and the label that draws it.
    button->setTitleColor(Color::white(), ControlState::Normal);
    EXPECT_EQ(button->titleColor(ControlState::Normal), Color::white());
    EXPECT_EQ(button->titleLabel()->textColor(), Color::white());
}

TEST_F(ControlsTest, LabelKeepsTextFontColourAndLines) {
    auto label = Label::create();
    EXPECT_EQ(label->numberOfLines(), 1);
    // Curly quotes and an emoji take several bytes each in UTF-8, so the text has to come back
    // unchanged byte for byte.
    label->setText("“Study 65” 🌌");
    label->setFont(Font::monospacedSystemFont(9.5, FontWeight::Semibold));
    label->setTextColor(Color::rgb(125, 211, 252, 1));
    label->setNumberOfLines(2);
    EXPECT_EQ(label->text(), "“Study 65” 🌌");
    EXPECT_EQ(label->font(), Font::monospacedSystemFont(9.5, FontWeight::Semibold));
    EXPECT_EQ(label->textColor(), Color::rgb(125, 211, 252, 1));
    EXPECT_EQ(label->numberOfLines(), 2);
}

// Sizes are pixels at the desktop's usual 96 dpi; a larger text setting
// (GtkSettings' gtk-xft-dpi, as "Large Text" sets it) scales every label,
// a button's title too, as it scales GTK's own.
TEST_F(ControlsTest, TextFollowsTheDesktopsTextScaling) {
    GtkSettings* settings = gtk_settings_get_default();
    int dpiBefore = 0;
    g_object_get(settings, "gtk-xft-dpi", &dpiBefore, nullptr);
    struct Restore {
        GtkSettings* settings;
        int dpi;
        // Runs on each way out of the test, also when ASSERT_TRUE returns early, so later tests do
        // not inherit the changed text size.
        ~Restore() { g_object_set(settings, "gtk-xft-dpi", dpi, nullptr); }
    } restore{settings, dpiBefore};
    // GTK takes this value in 1024ths of a dot per inch. Setting 96 dpi here makes the ratios
    // below independent of the machine's own setting.
    g_object_set(settings, "gtk-xft-dpi", 96 * 1024, nullptr);

    std::vector<std::shared_ptr<View>> views;
    const Font fonts[] = {Font::systemFont(15, FontWeight::Heavy), Font::monospacedSystemFont(9.5, FontWeight::Bold),
                          Font::systemFont(10.5, FontWeight::Regular)};
    double top = 10;
    for (const Font& font : fonts) {
        auto label = Label::create();
        label->setText("Jorvald Halvane 🌀 0123");
        label->setFont(font);
        views.push_back(label);
    }
    auto button = Button::create(ButtonType::System);
    button->setTitle("🌀 Cat-5 Storm", ControlState::Normal);
    button->titleLabel()->setFont(Font::systemFont(10.5, FontWeight::Bold));
    // The button has to stay last in the list, since the loop at the end finds it by its index to
    // allow for its padding.
    views.push_back(button);
    for (const auto& view : views) {
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        root().addSubview(view);
        // Only the top and leading edges are pinned, leaving width and height to the view. The
        // four views start at 10, 70, 130 and 190.
        activateConstraints({view->topAnchor().constraintEqualTo(root().topAnchor(), top),
                             view->leadingAnchor().constraintEqualTo(root().leadingAnchor(), 10)});
        top += 60;
    }
    show();
    // The size each asks for: its natural width, and its height at that width.
    auto natural = [](View& view) {
        GtkWidget* widget = view.impl().gtkWidget();
        int width = 0, height = 0;
        // A size of -1 means that the other direction is not limited, which gives the width of the
        // unwrapped text.
        gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
        gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr, nullptr);
        return Size{static_cast<double>(width), static_cast<double>(height)};
    };
    std::vector<Size> at96;
    // Must be measured before the setting changes, as these are the sizes that the later ones are
    // divided by.
    for (const auto& view : views) at96.push_back(natural(*view));

    // 144 / 96 = 1.5, the ratio expected of the text sizes below.
    g_object_set(settings, "gtk-xft-dpi", 144 * 1024, nullptr);
    ASSERT_TRUE(waitForFrame(window()));
    for (size_t i = 0; i < views.size(); ++i) {
        const Size at144 = natural(*views[i]);
        // Text widths and line heights scale with the font; rounding to whole
        // pixels and hinting allow a little either way.
        EXPECT_NEAR(at144.width / at96[i].width, 1.5, 0.08) << "view " << i << " width " << at96[i].width;
        // A button's padding around its title stays the same.
        const double padding = i + 1 == views.size() ? 12 : 0;
        // Without taking the padding off, the ratio would be too small: a button 30 high holds 18
        // of text, which grows to 27, and 39 / 30 is only 1.3.
        EXPECT_NEAR((at144.height - padding) / (at96[i].height - padding), 1.5, 0.1)
            << "view " << i << " height " << at96[i].height;
    }
}

// Line limits and heights fixed for one line of text hold at the desktop's
// usual text size; above it they are floors, so larger text wraps and its
// views grow instead of cutting it. The change applies while the window runs.
TEST_F(ControlsTest, LargerTextWrapsAndGrowsFixedHeightsWhileRunning) {
    GtkSettings* settings = gtk_settings_get_default();
    int dpiBefore = 0;
    g_object_get(settings, "gtk-xft-dpi", &dpiBefore, nullptr);
    struct Restore {
        GtkSettings* settings;
        int dpi;
        ~Restore() { g_object_set(settings, "gtk-xft-dpi", dpi, nullptr); }
    } restore{settings, dpiBefore};
    g_object_set(settings, "gtk-xft-dpi", 96 * 1024, nullptr);

    auto label = Label::create();
    label->setText("• 7. U1/U2 Ultra-Wideband [NearbyInteraction]: ToF = 12100 ps · det=4000000000");
    label->setFont(Font::monospacedSystemFont(9.5, FontWeight::Medium));
    label->setNumberOfLines(1);
    // A fixed height solved among a plain view's constraints...
    auto loose = Button::create(ButtonType::System);
    loose->setTitle("🗣️ 3D Studio", ControlState::Normal);
    // ...and one in a row of equal buttons.
    auto row = StackView::create();
    row->setAxis(LayoutAxis::Horizontal);
    row->setDistribution(StackDistribution::FillEqually);
    std::vector<std::shared_ptr<Button>> rowButtons;
    for (const char* title : {"🌀 Cat-5 Storm", "🌍 Seismic 1.4g", "☀️ Solar X-Flare"}) {
        auto button = Button::create(ButtonType::System);
        button->setTitle(title, ControlState::Normal);
        button->titleLabel()->setFont(Font::systemFont(10.5, FontWeight::Bold));
        // Activated before the button joins the row, so the fixed height has to hold inside a
        // stack too.
        button->heightAnchor().constraintEqualToConstant(27)->setActive(true);
        row->addArrangedSubview(button);
        rowButtons.push_back(button);
    }
    double top = 10;
    // The three views have different types, so the list is spelled out as a vector of the base
    // type.
    for (const std::shared_ptr<View>& view : std::vector<std::shared_ptr<View>>{label, loose, row}) {
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        root().addSubview(view);
        // The loose button gets 80 pixels and the others 320. Tops of 10, 210 and 410 leave each
        // view room to grow without touching the next.
        activateConstraints({view->topAnchor().constraintEqualTo(root().topAnchor(), top),
                             view->leadingAnchor().constraintEqualTo(root().leadingAnchor(), 10),
                             view->widthAnchor().constraintEqualToConstant(view == loose ? 80 : 320)});
        top += 200;
    }
    activateConstraints({loose->heightAnchor().constraintEqualToConstant(32)});
    show(360);

    auto expectAsTheyAreGiven = [&] {
        // Run before the text grows and again after it shrinks back, so the same exact values also
        // show that the growth is undone.
        EXPECT_EQ(label->displayedLineCount(), 1);
        EXPECT_EQ(loose->frame().size.height, 32);
        for (const auto& button : rowButtons) EXPECT_EQ(button->frame().size.height, 27) << button->title(ControlState::Normal);
        // The one-line label is cut: that is what its limit asks for at this size.
        EXPECT_FALSE(platform::testing::textsNotShownWhole(root()).empty());
    };
    expectAsTheyAreGiven();

    g_object_set(settings, "gtk-xft-dpi", 144 * 1024, nullptr);
    ASSERT_TRUE(waitForFrame(window()));
    EXPECT_GT(label->displayedLineCount(), 1);
    EXPECT_GT(loose->frame().size.height, 32);
    for (const auto& button : rowButtons) EXPECT_GT(button->frame().size.height, 27) << button->title(ControlState::Normal);
    // Compared with an empty list rather than tested with empty(), so that a failure prints the
    // texts that were cut.
    EXPECT_EQ(platform::testing::textsNotShownWhole(root()), std::vector<std::string>{});

    g_object_set(settings, "gtk-xft-dpi", 96 * 1024, nullptr);
    ASSERT_TRUE(waitForFrame(window()));
    expectAsTheyAreGiven();
}

// The controller's view loads once, its did-load hook running before the first frame.
TEST(WindowTest, RootViewLoadsOnceBeforeTheFirstFrame) {
    struct Recorder : ViewController {
        int loads = 0;
        bool drawnBeforeLoad = false;
        bool* drawn = nullptr;
        void viewDidLoad() override {
            ++loads;
            // Copies the flag that the frame callback sets, so it stays false if the hook ran
            // before the first frame.
            drawnBeforeLoad = *drawn;
            view().setBackgroundColor(Color::rgb(4, 9, 20, 1));
        }
    };
    bool drawn = false;
    auto controller = std::make_shared<Recorder>();
    // Must be set before the view loads, because the hook reads through this pointer.
    controller->drawn = &drawn;
    Window window(Rect{{0, 0}, {390, 844}});
    window.setRootViewController(controller);
    // Handing the controller to the window must not load its view yet.
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_FALSE(window.isVisible());
    // Registered before the window is shown, so that the first frame is the one that sets the
    // flag.
    window.afterNextFramePresented([&drawn] { drawn = true; });
    window.makeKeyAndVisible();
    // Checked before the test waits for a frame: the load has to happen within
    // makeKeyAndVisible().
    EXPECT_EQ(controller->loads, 1);
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(platform::testing::runUntil([&drawn] { return drawn; }, std::chrono::seconds(5)));
    EXPECT_FALSE(controller->drawnBeforeLoad);
    // A further call must hand back the view already loaded, leaving the count at 1.
    controller->view();
    EXPECT_EQ(controller->loads, 1);
    EXPECT_EQ(window.rootViewController(), controller);
    EXPECT_EQ(window.frame(), (Rect{{0, 0}, {390, 844}}));
    EXPECT_EQ(controller->view().frame().size, (Size{390, 844}));

    const std::string path = std::string(g_get_tmp_dir()) + "/platform_window_snapshot.png";
    std::string error;
    ASSERT_TRUE(window.writeSnapshotPng(path, &error)) << error;
    GdkTexture* texture = gdk_texture_new_from_filename(path.c_str(), nullptr);
    ASSERT_NE(texture, nullptr);
    // The picture has one pixel per unit of the window's size.
    EXPECT_EQ(gdk_texture_get_width(texture), 390);
    EXPECT_EQ(gdk_texture_get_height(texture), 844);
    // The texture was returned with a reference that belongs to the caller.
    g_object_unref(texture);
    std::remove(path.c_str());
}

TEST(WindowTest, SnapshotOfAWindowNeverShownFails) {
    Window window(Rect{{0, 0}, {100, 100}});
    std::string error;
    EXPECT_FALSE(window.writeSnapshotPng("/tmp/never-written.png", &error));
    // A refused snapshot must also say why.
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace platform::test
