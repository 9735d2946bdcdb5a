// SPDX-License-Identifier: Apache-2.0
// Buttons, labels' styling and the window's controller lifecycle.

#include "support.h"

#include "platform/button.h"
#include "platform/label.h"
#include "platform/stack_view.h"

#include <gtk/gtk.h>

#include <array>
#include <cstdio>

namespace platform::test {
namespace {

using platform::testing::tap;
using platform::testing::waitForFrame;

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
    button->addAction([&calls] { calls.push_back(1); }, ControlEvent::TouchUpInside);
    button->addAction([&calls] { calls.push_back(2); }, ControlEvent::TouchUpInside);
    show();
    tap(*button);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    tap(*button);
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
    button->addAction(
        [weak = std::weak_ptr<Owner>(owner), &runs] {
            ++runs;
            if (auto strong = weak.lock()) ++strong->taps;
        },
        ControlEvent::TouchUpInside);
    show();
    tap(*button);
    EXPECT_EQ(owner->taps, 1);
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
    button->addAction(
        [weak, &runs] {
            ++runs;
            if (auto b = weak.lock()) b->removeFromSuperview();
        },
        ControlEvent::TouchUpInside);
    show();
    Button* raw = button.get();
    button.reset();
    tap(*raw);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(weak.expired());
}

TEST_F(ControlsTest, SystemButtonHasATintedCentredTitleAndNoBackgroundOfItsOwn) {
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
    EXPECT_NEAR(title.origin.y + title.size.height / 2, frame.origin.y + frame.size.height / 2, 1);
    EXPECT_EQ(title.size.width, frame.size.width);
    auto corner = platform::testing::pixelAt(window(), 42, 42);
    EXPECT_EQ((std::array<int, 3>{corner.r, corner.g, corner.b}), (std::array<int, 3>{4, 9, 20}));

    button->setTitleColor(Color::white(), ControlState::Normal);
    EXPECT_EQ(button->titleColor(ControlState::Normal), Color::white());
    EXPECT_EQ(button->titleLabel()->textColor(), Color::white());
}

TEST_F(ControlsTest, LabelKeepsTextFontColourAndLines) {
    auto label = Label::create();
    EXPECT_EQ(label->numberOfLines(), 1);
    label->setText("“Study 65” 🌌");
    label->setFont(Font::monospacedSystemFont(9.5, FontWeight::Semibold));
    label->setTextColor(Color::rgb(125, 211, 252, 1));
    label->setNumberOfLines(2);
    EXPECT_EQ(label->text(), "“Study 65” 🌌");
    EXPECT_EQ(label->font(), Font::monospacedSystemFont(9.5, FontWeight::Semibold));
    EXPECT_EQ(label->textColor(), Color::rgb(125, 211, 252, 1));
    EXPECT_EQ(label->numberOfLines(), 2);
}

// The controller's view loads once, its did-load hook running before the first frame.
TEST(WindowTest, RootViewLoadsOnceBeforeTheFirstFrame) {
    struct Recorder : ViewController {
        int loads = 0;
        bool drawnBeforeLoad = false;
        bool* drawn = nullptr;
        void viewDidLoad() override {
            ++loads;
            drawnBeforeLoad = *drawn;
            view().setBackgroundColor(Color::rgb(4, 9, 20, 1));
        }
    };
    bool drawn = false;
    auto controller = std::make_shared<Recorder>();
    controller->drawn = &drawn;
    Window window(Rect{{0, 0}, {390, 844}});
    window.setRootViewController(controller);
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_FALSE(window.isVisible());
    window.afterNextFramePresented([&drawn] { drawn = true; });
    window.makeKeyAndVisible();
    EXPECT_EQ(controller->loads, 1);
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(platform::testing::runUntil([&drawn] { return drawn; }, std::chrono::seconds(5)));
    EXPECT_FALSE(controller->drawnBeforeLoad);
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
    EXPECT_EQ(gdk_texture_get_width(texture), 390);
    EXPECT_EQ(gdk_texture_get_height(texture), 844);
    g_object_unref(texture);
    std::remove(path.c_str());
}

TEST(WindowTest, SnapshotOfAWindowNeverShownFails) {
    Window window(Rect{{0, 0}, {100, 100}});
    std::string error;
    EXPECT_FALSE(window.writeSnapshotPng("/tmp/never-written.png", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace platform::test
