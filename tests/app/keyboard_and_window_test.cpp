// SPDX-License-Identifier: Apache-2.0
// The dashboard driven by the keyboard alone, and its window at phone and
// desktop sizes, through real key presses and resizes on the display server.

#include "app_fixture.h"

#include "platform/button.h"

#include <functional>

using platform::Size;
using platform::testing::focusedView;
using platform::testing::pressKeys;
using platform::testing::runUntil;

namespace {

constexpr auto patience = std::chrono::seconds(5);

// Shown buttons in the order they are read: the hierarchy's own order.
void collectShownButtons(platform::View& view, std::vector<platform::Button*>& buttons) {
    if (view.isHidden()) return;
    if (auto* button = dynamic_cast<platform::Button*>(&view)) buttons.push_back(button);
    for (const auto& subview : view.subviews()) collectShownButtons(*subview, buttons);
}

std::string titleOf(const platform::View* view) {
    auto* button = dynamic_cast<const platform::Button*>(view);
    return button ? button->title(platform::ControlState::Normal) : std::string(view ? "(not a button)" : "(none)");
}

}  // namespace

class KeyboardScreen : public AppScreen {
protected:
    // Presses the keys and waits until the focus lands on the expected button.
    void expectFocusAfter(const std::vector<std::string>& keys, const platform::Button& expected) {
        ASSERT_TRUE(pressKeys(*window, keys));
        const std::string want = expected.title(platform::ControlState::Normal);
        EXPECT_TRUE(runUntil([&] { return focusedView(*window) == &expected; }, patience))
            << "after " << keys.front() << " wanted " << want << ", focus is on " << titleOf(focusedView(*window));
    }
};

TEST_F(KeyboardScreen, TabVisitsEveryButtonInReadingOrderAndShiftTabReturns) {
    for (const char* tab : {"almanack", "studio"}) {
        launch({"--tab", tab});
        ASSERT_TRUE(platform::testing::waitForFrame(*window));
        const bool webPane = std::string(tab) == "studio";
        std::vector<platform::Button*> buttons;
        collectShownButtons(c().view(), buttons);
        // The four tabs, then five study tours and five scenarios, or the study bar
        // when the web pane shows.
        const auto& studyBar = Access::webStudyBar(c()).arrangedSubviews();
        ASSERT_EQ(buttons.size(), 4 + (webPane ? studyBar.size() : 10)) << tab;
        EXPECT_EQ(buttons.front(), Access::tabButtons(c()).at("almanack").get()) << tab;
        EXPECT_EQ(buttons.back(), webPane ? studyBar.back().get()
                                          : static_cast<platform::View*>(Access::scenarioButtons(c()).at("solar-flare").get()))
            << tab;

        for (platform::Button* button : buttons) {
            expectFocusAfter({"Tab"}, *button);
            if (HasFailure()) return;
        }
        expectFocusAfter({"shift+Tab"}, *buttons[buttons.size() - 2]);
    }
}

TEST_F(KeyboardScreen, ReturnAndSpaceActivateTheFocusedButtonLikeATap) {
    launch();
    ASSERT_TRUE(platform::testing::waitForFrame(*window));
    const struct {
        const char* key;
        std::function<platform::Button&()> target;
        std::function<bool()> done;
    } cases[] = {
        {"Return", [&]() -> platform::Button& { return *Access::tabButtons(c()).at("sensors"); },
         [&] { return Access::activeTab(c()) == "sensors"; }},
        {"space", [&]() -> platform::Button& { return *Access::scenarioButtons(c()).at("hurricane"); },
         [&] { return Access::activeScenario(c()) == "hurricane"; }},
        {"KP_Enter", [&]() -> platform::Button& { return *Access::tabButtons(c()).at("almanack"); },
         [&] { return Access::activeTab(c()) == "almanack"; }},
    };
    for (const auto& t : cases) {
        platform::Button& target = t.target();
        // Tab until the target has the focus, as a keyboard user would.
        for (int presses = 0; focusedView(*window) != &target && presses < 20; ++presses) {
            platform::View* before = focusedView(*window);
            ASSERT_TRUE(pressKeys(*window, {"Tab"}));
            ASSERT_TRUE(runUntil([&] { return focusedView(*window) != before; }, patience)) << t.key;
        }
        ASSERT_EQ(focusedView(*window), &target) << t.key;
        ASSERT_TRUE(pressKeys(*window, {t.key}));
        EXPECT_TRUE(runUntil(t.done, patience)) << t.key << " on " << titleOf(&target);
        EXPECT_TRUE(target.isSelected()) << t.key;
    }
}

TEST_F(KeyboardScreen, ScrollKeysMoveTheCardsWithoutATap) {
    launch();
    ASSERT_TRUE(platform::testing::waitForFrame(*window));
    platform::ScrollView& scroll = Access::scrollContainer(c());
    ASSERT_GT(scroll.contentSize().height, scroll.frame().size.height);
    const double bottom = scroll.contentSize().height - scroll.frame().size.height;
    auto offset = [&] { return scroll.contentOffset().y; };

    // Nothing has the focus yet: the keys go to the one scroll view shown.
    ASSERT_TRUE(pressKeys(*window, {"Down"}));
    EXPECT_TRUE(runUntil([&] { return offset() > 0; }, patience));
    ASSERT_TRUE(pressKeys(*window, {"End"}));
    EXPECT_TRUE(runUntil([&] { return offset() == bottom; }, patience)) << offset() << " of " << bottom;
    ASSERT_TRUE(pressKeys(*window, {"Page_Up"}));
    EXPECT_TRUE(runUntil([&] { return offset() < bottom; }, patience));
    ASSERT_TRUE(pressKeys(*window, {"Home"}));
    EXPECT_TRUE(runUntil([&] { return offset() == 0; }, patience)) << offset();
    ASSERT_TRUE(pressKeys(*window, {"Page_Down"}));
    EXPECT_TRUE(runUntil([&] { return offset() > 0; }, patience));
}

// Widened to a desktop size and back, with a tab switch at each size: no size
// the window once had becomes its minimum, and the root view fills it.
TEST_F(AppScreen, WindowShrinksToAPhoneAfterBeingWidened) {
    launch();
    ASSERT_TRUE(platform::testing::waitForFrame(*window));
    const Size minimum = platform::testing::minimumWindowSize(*window);
    EXPECT_LE(minimum.width, 360);
    EXPECT_LE(minimum.height, 640);

    const Size sizes[] = {{360, 640}, {1280, 800}, {360, 640}, {1280, 800}, {360, 640}};
    const char* tabs[] = {"sensors", "almanack", "sensors", "almanack", "sensors"};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const Size want = sizes[i];
        const Size got = platform::testing::resizeWindow(*window, static_cast<int>(want.width),
                                                         static_cast<int>(want.height));
        EXPECT_EQ(got, want) << "step " << i << ": " << got.width << "x" << got.height;
        platform::testing::tap(*Access::tabButtons(c()).at(tabs[i]));
        ASSERT_TRUE(platform::testing::waitForFrame(*window));
        EXPECT_EQ(c().view().frame().size, want) << "step " << i;
        const Size after = platform::testing::minimumWindowSize(*window);
        EXPECT_LE(after.width, 360) << "step " << i;
        EXPECT_LE(after.height, 640) << "step " << i;
    }
    // The content follows the width: the header spans it at every size.
    EXPECT_EQ(Access::scrollContainer(c()).frame().size.width, 360);
}
