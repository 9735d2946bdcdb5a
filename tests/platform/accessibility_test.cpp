// SPDX-License-Identifier: Apache-2.0
// What assistive technology, themes and the keyboard see of every view kind:
// roles, names and states read through GTK's accessibility API, CSS names, and
// the focus ring.

#include "support.h"

#include "platform/button.h"
#include "platform/label.h"
#include "platform/scroll_view.h"
#include "platform/stack_view.h"
#include "platform/view_impl.h"

#include <gtk/gtk.h>

namespace platform::test {
namespace {

using platform::testing::focusedView;
using platform::testing::pressKeys;
using platform::testing::runUntil;

// Every GtkWidget implements GtkAccessible, so this is a checked cast of the view's own widget.
// The pointer is borrowed and must not be released by the caller.
GtkAccessible* accessible(View& view) { return GTK_ACCESSIBLE(view.impl().gtkWidget()); }

// GTK's checkers answer with a message on mismatch and null on a match.
std::string labelMismatch(View& view, const std::string& expected) {
    // The argument after the property is variadic, so the compiler can't check its type. The label
    // property takes a C string, hence c_str().
    char* message = gtk_test_accessible_check_property(accessible(view), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                       expected.c_str());
    // The message is copied before it is freed. A match becomes an empty string, so a test
    // compares with "" and a failure prints GTK's own explanation.
    std::string result = message ? message : "";
    g_free(message);
    return result;
}

// Same contract as labelMismatch, but the state check takes a tristate as its variadic argument.
std::string pressedMismatch(View& view, GtkAccessibleTristate expected) {
    char* message = gtk_test_accessible_check_state(accessible(view), GTK_ACCESSIBLE_STATE_PRESSED, expected);
    std::string result = message ? message : "";
    g_free(message);
    return result;
}

class AccessibilityTest : public WindowFixture {
protected:
    // Adds a 100 by 32 button, 40 below the top of root() and at the given leading distance.
    // Buttons at 20 and 130 leave a gap of 10, because the first one ends at 120.
    std::shared_ptr<Button> addButton(const std::string& title, double leading) {
        auto button = Button::create(ButtonType::System);
        button->setTranslatesAutoresizingMaskIntoConstraints(false);
        button->setTitle(title, ControlState::Normal);
        button->setBackgroundColor(Color::rgb(15, 23, 42, 1));
        button->layer().setCornerRadius(6);
        root().addSubview(button);
        activateConstraints({button->topAnchor().constraintEqualTo(root().topAnchor(), 40),
                             button->leadingAnchor().constraintEqualTo(root().leadingAnchor(), leading),
                             button->widthAnchor().constraintEqualToConstant(100),
                             button->heightAnchor().constraintEqualToConstant(32)});
        return button;
    }
};

TEST_F(AccessibilityTest, EveryViewKindHasItsRoleAndOnlyTextsAndButtonsHaveNames) {
    auto label = Label::create();
    label->setText("SEALED_POCKET_CELL");
    auto button = Button::create(ButtonType::System);
    button->setTitle("🌀 Cat-5 Storm", ControlState::Normal);
    auto stack = StackView::create();
    auto scroll = ScrollView::create();
    auto plain = View::create();
    // The list type is written out because the elements are pointers to different classes, from
    // which no common element type could be deduced.
    for (const auto& view : std::initializer_list<std::shared_ptr<View>>{label, button, stack, scroll, plain})
        root().addSubview(view);
    show();

    const struct {
        const char* what;
        // Holds a reference, so the shared pointers above must outlive the table.
        View& view;
        GtkAccessibleRole role;
        // nullopt means that the label property must be absent altogether, which is stricter than
        // an empty name.
        std::optional<std::string> name;
        const char* cssName;
        const char* cssClass;
    } cases[] = {
        {"label", *label, GTK_ACCESSIBLE_ROLE_LABEL, "SEALED_POCKET_CELL", "label", "label"},
        {"button", *button, GTK_ACCESSIBLE_ROLE_BUTTON, "🌀 Cat-5 Storm", "button", "button"},
        {"stack", *stack, GTK_ACCESSIBLE_ROLE_GENERIC, std::nullopt, "view", "stack"},
        {"scroll view", *scroll, GTK_ACCESSIBLE_ROLE_GROUP, std::nullopt, "scrolledwindow", "scroll"},
        {"plain view", *plain, GTK_ACCESSIBLE_ROLE_GENERIC, std::nullopt, "view", "plain"},
        {"root view", root(), GTK_ACCESSIBLE_ROLE_GENERIC, std::nullopt, "view", "plain"},
    };
    for (const auto& t : cases) {
        // A theme or a test finds every view by its GTK widget's name with its kind as class.
        GtkWidget* widget = t.view.impl().gtkWidget();
        EXPECT_STREQ(gtk_widget_get_css_name(widget), t.cssName) << t.what;
        EXPECT_TRUE(gtk_widget_has_css_class(widget, t.cssClass)) << t.what;
        EXPECT_TRUE(gtk_test_accessible_has_role(accessible(t.view), t.role))
            << t.what << " has role " << gtk_accessible_get_accessible_role(accessible(t.view));
        if (t.name) EXPECT_EQ(labelMismatch(t.view, *t.name), "") << t.what;
        else EXPECT_FALSE(gtk_test_accessible_has_property(accessible(t.view), GTK_ACCESSIBLE_PROPERTY_LABEL))
            << t.what;
    }
    // The button's title label would repeat its name.
    EXPECT_TRUE(gtk_test_accessible_has_state(accessible(*button->titleLabel()), GTK_ACCESSIBLE_STATE_HIDDEN));
    // Wrapping the expected title in a std::string makes this compare the characters and not two
    // pointers.
    EXPECT_EQ(gtk_window_get_title(gtkWindowOf(window())), std::string("Halvane Pocket Cell"));
}

TEST_F(AccessibilityTest, NamesAndSelectionFollowEveryChange) {
    auto label = Label::create();
    auto button = Button::create(ButtonType::System);
    root().addSubview(label);
    root().addSubview(button);
    show();

    // The empty text in the middle checks that a name can be cleared and then set again. The last
    // one adds characters outside ASCII.
    for (const char* text : {"quiet", "", "“Study 65” 🌌"}) {
        label->setText(text);
        EXPECT_EQ(labelMismatch(*label, text), "") << "label text '" << text << "'";
        button->setTitle(text, ControlState::Normal);
        EXPECT_EQ(labelMismatch(*button, text), "") << "button title '" << text << "'";
    }
    // Until selection is first set the button has no pressed state at all. Afterwards an
    // unselected button reports an explicit false, which is why the loop checks a value instead of
    // absence.
    EXPECT_FALSE(gtk_test_accessible_has_state(accessible(*button), GTK_ACCESSIBLE_STATE_PRESSED));
    for (bool selected : {true, false, true}) {
        button->setSelected(selected);
        EXPECT_EQ(button->isSelected(), selected);
        EXPECT_EQ(pressedMismatch(*button, selected ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE),
                  "")
            << "selected " << selected;
    }
}

// Each view is one GTK widget: a button is its GtkButton holding its title's
// GtkLabel, so the widget assistive technology reports on is the frame drawn
// and clicked; only a scrolled window has parts of GTK's own.
TEST_F(AccessibilityTest, EveryViewIsOneWidget) {
    auto button = addButton("one", 20);
    auto stack = StackView::create();
    auto scroll = ScrollView::create();
    auto inner = Label::create();
    inner->setText("inside");
    stack->addArrangedSubview(Label::create());
    stack->addArrangedSubview(Button::create(ButtonType::System));
    scroll->addSubview(stack);
    scroll->addSubview(inner);
    root().addSubview(scroll);
    root().addSubview(View::create());
    show();

    const auto count = platform::testing::countWidgets(root());
    // The ten are the root, the first button and its title label, the scroll view, the stack, the
    // stack's label, the stack's button and its title label, the inner label and the plain view. A
    // button counts twice even when it has no title.
    EXPECT_EQ(count.views, 10);
    EXPECT_EQ(count.widgets, count.views);
    // The GtkButton itself must have the size set by the constraints, so a theme's padding or
    // minimum size must not enlarge it.
    EXPECT_EQ(gtk_widget_get_width(button->impl().gtkWidget()), 100);
    EXPECT_EQ(gtk_widget_get_height(button->impl().gtkWidget()), 32);
}

// Real key presses: Tab and Shift+Tab walk a row in order, Return and Space
// run the focused button's actions as a tap does.
TEST_F(AccessibilityTest, KeyboardMovesThroughARowAndActivatesTheFocusedButton) {
    std::vector<std::shared_ptr<Button>> row;
    std::vector<std::string> ran;
    for (const char* title : {"one", "two", "three"}) {
        // The size is read before the new button is pushed, so the leading distances are 20, 130
        // and 240.
        row.push_back(addButton(title, 20 + 110 * static_cast<double>(row.size())));
        // The log is captured by reference and collects the actions of all three buttons in order.
        // The title is a pointer to a string literal, so it stays valid after the loop.
        row.back()->addAction([&ran, title] { ran.push_back(title); }, ControlEvent::TouchUpInside);
    }
    show();
    // With nothing focused at the start, the first Tab has to land on button 0.
    ASSERT_EQ(focusedView(window()), nullptr);

    // Each step lists the whole log so far, not just what its key added. This way a Tab that
    // wrongly ran an action fails as well.
    const struct {
        const char* key;
        size_t focus;
        std::vector<std::string> ran;
    } steps[] = {
        {"Tab", 0, {}},       {"Tab", 1, {}},           {"Return", 1, {"two"}}, {"Tab", 2, {"two"}},
        {"shift+Tab", 1, {"two"}}, {"space", 1, {"two", "two"}}, {"shift+Tab", 0, {"two", "two"}},
        {"KP_Enter", 0, {"two", "two", "one"}},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(pressKeys(window(), {step.key}));
        // Key handling needs the main loop to run, so focus and log are polled together for up to
        // five seconds instead of being read right after the press.
        EXPECT_TRUE(runUntil([&] { return focusedView(window()) == row[step.focus].get() && ran == step.ran; },
                             std::chrono::seconds(5)))
            << step.key << ": wanted focus on " << row[step.focus]->title(ControlState::Normal) << ", ran "
            << ran.size() << " actions";
    }
    // Focus is still on the first button here, so this shows that a tap runs the action of a
    // button that isn't focused.
    platform::testing::tap(*row[2]);
    EXPECT_EQ(ran.back(), "three");
}

// The ring appears on the focused button only, in the tint colour, and
// leaves no trace when the focus goes.
TEST_F(AccessibilityTest, FocusRingTouchesOnlyTheFocusedButtonInTheTint) {
    // The tint differs from both the window background and the button fill, so a pixel in this
    // colour can only come from the ring.
    const Color tint = Color::rgb(125, 211, 252, 1);
    root().setBackgroundColor(Color::rgb(4, 9, 20, 1));
    root().setTintColor(tint);
    auto first = addButton("one", 20);
    addButton("two", 130);
    show();
    using platform::testing::renderImage;
    const auto unfocused = renderImage(window());
    // An empty image would let the pixel comparisons below pass without looking at anything.
    ASSERT_GT(unfocused.width, 0);

    ASSERT_TRUE(pressKeys(window(), {"Tab"}));
    ASSERT_TRUE(runUntil([&] { return focusedView(window()) == first.get(); }, std::chrono::seconds(5)));
    // Focus changes before the ring is painted, so the picture must wait for another frame.
    ASSERT_TRUE(platform::testing::waitForFrame(window()));
    const auto focused = renderImage(window());
    ASSERT_EQ(focused.pixels.size(), unfocused.pixels.size());

    const Rect ring = first->frameInWindow();
    // The right and bottom edges are excluded, so a frame 100 wide covers exactly 100 pixel
    // columns.
    auto inside = [&](int x, int y) {
        return x >= ring.origin.x && y >= ring.origin.y && x < ring.origin.x + ring.size.width &&
               y < ring.origin.y + ring.size.height;
    };
    // Differences are split by position: some must lie within the button's frame and none outside
    // it, which includes the second button.
    int changedInside = 0, changedOutside = 0;
    for (int y = 0; y < focused.height; ++y)
        for (int x = 0; x < focused.width; ++x) {
            const auto& a = unfocused.at(x, y);
            const auto& b = focused.at(x, y);
            if (a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) continue;
            ++(inside(x, y) ? changedInside : changedOutside);
        }
    EXPECT_GT(changedInside, 0);
    EXPECT_EQ(changedOutside, 0);
    // Half-way down the left edge the ring is straight and opaque.
    const auto& edge = focused.at(static_cast<int>(ring.origin.x), static_cast<int>(ring.origin.y + ring.size.height / 2));
    // At half height the sample is 16 from the top, well clear of the corner radius of 6. The
    // extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((std::array<int, 3>{edge.r, edge.g, edge.b}), (std::array<int, 3>{125, 211, 252}));

    // Clears the focus directly, with no other widget taking it, so the next picture should match
    // the first one everywhere.
    gtk_window_set_focus(gtkWindowOf(window()), nullptr);
    ASSERT_TRUE(platform::testing::waitForFrame(window()));
    const auto after = renderImage(window());
    ASSERT_EQ(after.pixels.size(), unfocused.pixels.size());
    int changed = 0;
    for (size_t i = 0; i < after.pixels.size(); ++i) {
        const auto& a = after.pixels[i];
        const auto& b = unfocused.pixels[i];
        changed += !(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a);
    }
    EXPECT_EQ(changed, 0);
}

}  // namespace
}  // namespace platform::test
