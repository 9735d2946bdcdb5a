// SPDX-License-Identifier: Apache-2.0
// Layout: constraints, stacks, hidden views, z-order, labels and the scroll view,
// checked on frames read back from a real GTK window.

#include "support.h"

#include "platform/button.h"
#include "platform/label.h"
#include "platform/scroll_view.h"
#include "platform/stack_view.h"

#include <cmath>

namespace platform::test {
namespace {

using platform::testing::pixelAt;
using platform::testing::waitForFrame;

// Builds small view trees in the fixture's window, ties them together with constraints or stacks,
// and compares the frames or pixels read back with worked-out values. The helpers turn
// autoresizing translation off, so that the constraints alone place a view. Frames come from the
// last layout, so a test that changes views after show() waits for a new frame before reading
// them. frame() is relative to the superview and frameInWindow() to the window. The last two tests
// check Screen and Color values and build no views.
std::shared_ptr<View> makeView(std::optional<Color> background = std::nullopt) {
    auto view = View::create();
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->setBackgroundColor(background);
    return view;
}

// Labels made here share one font, so their heights can be compared line for line. A limit of 0
// means as many lines as the text needs.
std::shared_ptr<Label> makeLabel(const std::string& text, int lines = 1) {
    auto label = Label::create();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setText(text);
    label->setFont(Font::systemFont(12, FontWeight::Regular));
    label->setNumberOfLines(lines);
    return label;
}

// Gives 270 characters on one line, from "word0 " to "word39 ". That is far wider than the columns
// used here, and the spaces leave places to wrap.
std::string longText() {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
    return text;
}

// Colour components run from 0 to 1 and are scaled to 0 to 255 before comparing. A difference of
// up to 2 passes, so 56 accepts 54 to 58. Alpha is printed for information and not compared.
void expectPixel(Window& window, int x, int y, Color expected, const std::string& what) {
    auto pixel = pixelAt(window, x, y);
    auto near = [](int actual, double wanted) { return std::abs(actual - static_cast<int>(std::lround(wanted * 255))) <= 2; };
    EXPECT_TRUE(near(pixel.r, expected.red) && near(pixel.g, expected.green) && near(pixel.b, expected.blue))
        << what << ": pixel at " << x << "," << y << " is " << int(pixel.r) << "," << int(pixel.g) << ","
        << int(pixel.b) << "," << int(pixel.a);
}

class LayoutTest : public WindowFixture {};

// The header of the dashboard in miniature: a panel pinned to the safe area, a
// one-line label and a fixed-height row inside it that decide the panel's height,
// and a view below it whose constraints were activated before it was added.
TEST_F(LayoutTest, ConstraintsPlaceViewsWhereTheirEquationsSay) {
    auto header = makeView(Color::rgb(7, 16, 32, 1));
    auto badge = makeLabel("BADGE");
    auto row = makeView();
    auto below = makeView();
    // Activated before the view is in the hierarchy: placed once it is.
    activateConstraints({below->widthAnchor().constraintEqualToConstant(100),
                         below->heightAnchor().constraintEqualToConstant(50)});
    root().addSubview(header);
    header->addSubview(badge);
    header->addSubview(row);
    root().addSubview(below);
    // The default screen has no safe-area insets, so the top of this guide is the top of the root
    // view.
    auto& safe = root().safeAreaLayoutGuide();
    // The header gets no height of its own. It follows from the chain down its middle: 6 above the
    // badge, the badge, 6, the row's 32, and 8 below.
    activateConstraints({
        header->topAnchor().constraintEqualTo(safe.topAnchor()),
        header->leadingAnchor().constraintEqualTo(root().leadingAnchor()),
        header->trailingAnchor().constraintEqualTo(root().trailingAnchor()),
        badge->topAnchor().constraintEqualTo(header->topAnchor(), 6),
        badge->leadingAnchor().constraintEqualTo(header->leadingAnchor(), 12),
        badge->trailingAnchor().constraintEqualTo(header->trailingAnchor(), -12),
        row->topAnchor().constraintEqualTo(badge->bottomAnchor(), 6),
        row->leadingAnchor().constraintEqualTo(header->leadingAnchor(), 10),
        row->trailingAnchor().constraintEqualTo(header->trailingAnchor(), -10),
        row->heightAnchor().constraintEqualToConstant(32),
        row->bottomAnchor().constraintEqualTo(header->bottomAnchor(), -8),
        below->topAnchor().constraintEqualTo(header->bottomAnchor(), 10),
        below->leadingAnchor().constraintEqualTo(root().leadingAnchor(), 20),
    });
    show();

    const Rect badgeFrame = badge->frame();
    // The later checks are worked out from this height, so a label collapsed to nothing would pass
    // them; this rules that out.
    EXPECT_GT(badgeFrame.size.height, 5);
    // The offsets from the header's edges come back unchanged, because frames are relative to the
    // superview.
    EXPECT_EQ(badgeFrame.origin, (Point{12, 6}));
    EXPECT_EQ(badgeFrame.size.width, 390 - 24);
    // With a badge 16 high this is 6 + 16 + 6 + 32 + 8 = 68, which would put the view below at 78.
    const double headerHeight = 6 + badgeFrame.size.height + 6 + 32 + 8;
    EXPECT_EQ(header->frame(), (Rect{{0, 0}, {390, headerHeight}}));
    EXPECT_EQ(row->frame(), (Rect{{10, 6 + badgeFrame.size.height + 6}, {370, 32}}));
    EXPECT_EQ(below->frame(), (Rect{{20, headerHeight + 10}, {100, 50}}));
    // The header starts at the top of the window, so the row has the same y in both coordinate
    // systems.
    EXPECT_EQ(row->frameInWindow().origin.y, row->frame().origin.y);
    EXPECT_EQ(root().frame(), (Rect{{0, 0}, {390, 844}}));
}

// The dashboard's two panes under its header, one of them hidden: the header
// keeps its content's height and the shown pane, whose scroll view has no height
// of its own, takes the rest, on either tab. GTK's constraint solver alone left
// the spare height to whichever it pleased.
TEST_F(LayoutTest, PanesWithoutContentHeightTakeWhatTheHeaderLeaves) {
    auto header = makeView();
    auto badge = makeLabel("BADGE");
    auto cards = ScrollView::create();
    auto pane = makeView();
    auto bar = makeView();
    auto page = ScrollView::create();
    for (auto* scroll : {cards.get(), page.get()}) scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
    root().addSubview(header);
    header->addSubview(badge);
    root().addSubview(cards);
    root().addSubview(pane);
    pane->addSubview(bar);
    pane->addSubview(page);
    // The bar and page fill the pane from the top: 4, the bar's 28, another 4, then the page down
    // to the pane's bottom edge.
    std::vector<std::shared_ptr<Constraint>> constraints{
        header->topAnchor().constraintEqualTo(root().topAnchor()),
        header->leadingAnchor().constraintEqualTo(root().leadingAnchor()),
        header->trailingAnchor().constraintEqualTo(root().trailingAnchor()),
        badge->topAnchor().constraintEqualTo(header->topAnchor(), 6),
        badge->leadingAnchor().constraintEqualTo(header->leadingAnchor(), 12),
        badge->trailingAnchor().constraintEqualTo(header->trailingAnchor(), -12),
        badge->bottomAnchor().constraintEqualTo(header->bottomAnchor(), -8),
        bar->topAnchor().constraintEqualTo(pane->topAnchor(), 4),
        bar->leadingAnchor().constraintEqualTo(pane->leadingAnchor()),
        bar->trailingAnchor().constraintEqualTo(pane->trailingAnchor()),
        bar->heightAnchor().constraintEqualToConstant(28),
        page->topAnchor().constraintEqualTo(bar->bottomAnchor(), 4),
        page->leadingAnchor().constraintEqualTo(pane->leadingAnchor()),
        page->trailingAnchor().constraintEqualTo(pane->trailingAnchor()),
        page->bottomAnchor().constraintEqualTo(pane->bottomAnchor()),
    };
    // Both panes get the same four ties and so lie on top of each other; only one is shown at a
    // time. The cast gives the two entries of the list one common type.
    for (View* below : {static_cast<View*>(cards.get()), pane.get()}) {
        constraints.push_back(below->topAnchor().constraintEqualTo(header->bottomAnchor()));
        constraints.push_back(below->leadingAnchor().constraintEqualTo(root().leadingAnchor()));
        constraints.push_back(below->trailingAnchor().constraintEqualTo(root().trailingAnchor()));
        constraints.push_back(below->bottomAnchor().constraintEqualTo(root().bottomAnchor()));
    }
    activateConstraints(constraints);

    // Hidden before the first layout, so that the header's height is already tested with one pane
    // out of play.
    cards->setHidden(true);
    show();
    // Goes from the pane to the cards and back, so the third round shows that switching leaves
    // nothing behind from the layout before.
    for (bool cardsShown : {false, true, false}) {
        SCOPED_TRACE(cardsShown ? "cards shown" : "pane shown");
        cards->setHidden(!cardsShown);
        pane->setHidden(cardsShown);
        ASSERT_TRUE(waitForFrame(window()));
        const double headerHeight = 6 + badge->frame().size.height + 8;
        // The expected height uses the badge's own height, so a header and badge stretched
        // together would still agree with each other. This limit catches that.
        EXPECT_LT(headerHeight, 40);
        EXPECT_EQ(header->frame(), (Rect{{0, 0}, {390, headerHeight}}));
        // The shown pane gets all that is left: with a header 30 high it starts at 30 and is 814
        // high.
        const Rect shown{{0, headerHeight}, {390, 844 - headerHeight}};
        EXPECT_EQ((cardsShown ? static_cast<View*>(cards.get()) : pane.get())->frame(), shown);
        if (!cardsShown) {
            // 36 is the bar's 28 with 4 above and 4 below it. Checked only in the rounds where the
            // pane holding the page is shown.
            EXPECT_EQ(page->frame(), (Rect{{0, 36}, {390, shown.size.height - 36}}));
        }
    }
}

TEST_F(LayoutTest, DeactivatedConstraintNoLongerHoldsAndActiveOneCanChangeHierarchy) {
    auto box = makeView();
    root().addSubview(box);
    // This constraint and the next are kept in variables because they are switched off later on.
    auto width = box->widthAnchor().constraintEqualToConstant(80);
    auto leading = box->leadingAnchor().constraintEqualTo(root().leadingAnchor(), 30);
    activateConstraints({width, box->heightAnchor().constraintEqualToConstant(40), leading});
    show();
    // Nothing ties the box vertically yet, and it is expected at the top, y = 0.
    EXPECT_EQ(box->frame(), (Rect{{30, 0}, {80, 40}}));

    // The old width has to go before the new one is activated, since one view cannot be both 80
    // and 120 wide.
    width->setActive(false);
    EXPECT_FALSE(width->isActive());
    box->widthAnchor().constraintEqualToConstant(120)->setActive(true);
    ASSERT_TRUE(waitForFrame(window()));
    EXPECT_EQ(box->frame().size.width, 120);

    // Moved into a sibling it was tied to, the box is laid out there: its sizes
    // and that tie, now between a child and its parent, still hold.
    auto other = makeView();
    root().addSubview(other);
    activateConstraints({other->topAnchor().constraintEqualTo(root().topAnchor(), 100),
                         other->leadingAnchor().constraintEqualTo(root().leadingAnchor(), 50),
                         other->widthAnchor().constraintEqualToConstant(300),
                         other->heightAnchor().constraintEqualToConstant(200),
                         box->topAnchor().constraintEqualTo(other->topAnchor(), 7)});
    // Without its leading tie the box falls back to x = 0. The tie to its sibling's top still
    // holds, so y is 100 + 7.
    leading->setActive(false);
    ASSERT_TRUE(waitForFrame(window()));
    EXPECT_EQ(box->frame(), (Rect{{0, 107}, {120, 40}}));
    // Adding a view that already has a superview moves it: the box leaves the root and becomes a
    // child of the other view.
    other->addSubview(box);
    ASSERT_TRUE(waitForFrame(window()));
    // The same tie now measures from the new parent's top edge, so y goes from 107 to 7 while the
    // box stays at 107 in the window.
    EXPECT_EQ(box->frame(), (Rect{{0, 7}, {120, 40}}));
    EXPECT_EQ(box->frameInWindow(), (Rect{{50, 107}, {120, 40}}));

    // The old tie to the root now skips a level: it is ignored, and said so
    // once however often the views are laid out.
    leading->setActive(true);
    // Two rounds with a new constraint in each force two more layouts, so a warning given on each
    // layout would be counted twice below.
    for (int width : {120, 130}) {
        box->widthAnchor().constraintEqualToConstant(width)->setActive(true);
        ASSERT_TRUE(waitForFrame(window()));
    }
    // An obeyed tie to the root would have moved x away from 0.
    EXPECT_EQ(box->frame().origin, (Point{0, 7}));
    const auto warnings = takeWarnings();
    // Has to stop the test on a wrong count, because the next line reads the first entry.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("neither siblings nor parent and child"), std::string::npos) << warnings[0];
}

// One direction to test; the name is printed when a check for it fails.
struct EqualCase {
    const char* name;
    LayoutAxis axis;
};

TEST_F(LayoutTest, FillEquallyGivesEveryArrangedViewTheSameSize) {
    const EqualCase cases[] = {{"horizontal", LayoutAxis::Horizontal}, {"vertical", LayoutAxis::Vertical}};
    std::vector<std::shared_ptr<StackView>> stacks;
    // The stacks stand side by side: each is 188 wide, and the second starts at 200 and ends at
    // 388, inside the 390 wide window.
    double x = 0;
    for (const auto& c : cases) {
        auto stack = StackView::create();
        stack->setTranslatesAutoresizingMaskIntoConstraints(false);
        stack->setAxis(c.axis);
        stack->setDistribution(StackDistribution::FillEqually);
        stack->setSpacing(4);
        // The titles differ in length on purpose, so that equal sizes cannot come from the
        // buttons' natural widths.
        for (const char* title : {"A", "A much longer title", "Mid title"}) {
            auto button = Button::create(ButtonType::System);
            button->setTitle(title, ControlState::Normal);
            stack->addArrangedSubview(button);
        }
        root().addSubview(stack);
        activateConstraints({stack->leadingAnchor().constraintEqualTo(root().leadingAnchor(), x),
                             stack->topAnchor().constraintEqualTo(root().topAnchor()),
                             stack->widthAnchor().constraintEqualToConstant(188),
                             stack->heightAnchor().constraintEqualToConstant(304)});
        x += 200;
        stacks.push_back(stack);
    }
    show();
    for (size_t i = 0; i < stacks.size(); ++i) {
        const auto& arranged = stacks[i]->arrangedSubviews();
        ASSERT_EQ(arranged.size(), 3u) << cases[i].name;
        const bool horizontal = cases[i].axis == LayoutAxis::Horizontal;
        // Three views have two gaps of 4 between them, so 8 is taken off first. The division is in
        // whole numbers: 180 / 3 = 60 across and 296 / 3 = 98 down, which leaves 2 pixels over.
        const double expected = horizontal ? (188 - 8) / 3 : (304 - 8) / 3;
        for (size_t k = 0; k < arranged.size(); ++k) {
            const Rect f = arranged[k]->frame();
            EXPECT_EQ(horizontal ? f.size.width : f.size.height, expected) << cases[i].name << " view " << k;
            // Each view starts one size and one gap after the one before: 0, 64 and 128 across, or
            // 0, 102 and 204 down.
            EXPECT_EQ(horizontal ? f.origin.x : f.origin.y, k * (expected + 4)) << cases[i].name << " view " << k;
            // In the other direction the views fill the stack completely.
            EXPECT_EQ(horizontal ? f.size.height : f.size.width, horizontal ? 304 : 188) << cases[i].name;
        }
    }
}

// A hidden arranged view takes no space; the card's margins and spacing hold;
// removing an arranged view leaves it a subview until it leaves the superview.
TEST_F(LayoutTest, VerticalStackHonoursMarginsSpacingAndHiddenViews) {
    auto card = StackView::create();
    card->setTranslatesAutoresizingMaskIntoConstraints(false);
    card->setAxis(LayoutAxis::Vertical);
    card->setSpacing(5);
    card->setLayoutMarginsRelativeArrangement(true);
    // The checks below show the order: the first two values are the top and leading margins,
    // giving the first label its origin at (10, 8).
    card->setDirectionalLayoutMargins({8, 10, 8, 10});
    auto first = makeLabel("first");
    auto second = makeLabel("second");
    auto third = makeLabel("third");
    for (auto& label : {first, second, third}) card->addArrangedSubview(label);
    root().addSubview(card);
    // No height or bottom edge is given, so the card's height has to come from its contents.
    activateConstraints({card->topAnchor().constraintEqualTo(root().topAnchor(), 20),
                         card->leadingAnchor().constraintEqualTo(root().leadingAnchor(), 10),
                         card->trailingAnchor().constraintEqualTo(root().trailingAnchor(), -10)});
    show();

    // Copies of the first layout; the check after hiding the second label still needs the first
    // label's place.
    const Rect f1 = first->frame(), f2 = second->frame(), f3 = third->frame();
    EXPECT_EQ(f1.origin, (Point{10, 8}));
    // The card is 390 - 20 = 370 wide, and its side margins take another 20, which leaves 350.
    EXPECT_EQ(f1.size.width, 370 - 20);
    EXPECT_EQ(f2.origin.y, f1.origin.y + f1.size.height + 5);
    EXPECT_EQ(f3.origin.y, f2.origin.y + f2.size.height + 5);
    // The bottom margin of 8 closes the card right after the last label.
    EXPECT_EQ(card->frame().size.height, f3.origin.y + f3.size.height + 8);

    second->setHidden(true);
    ASSERT_TRUE(waitForFrame(window()));
    // The hidden label gives up its height and one of the two gaps, so the third label moves to
    // where the second one was.
    EXPECT_EQ(third->frame().origin.y, f1.origin.y + f1.size.height + 5);

    card->removeArrangedSubview(*third);
    // The hidden label still counts as arranged; hiding changes the layout and not the list.
    EXPECT_EQ(card->arrangedSubviews().size(), 2u);
    // Leaving the arrangement is separate from leaving the hierarchy, so the third label still has
    // the card as its superview here.
    EXPECT_EQ(third->superview(), card.get());
    third->removeFromSuperview();
    EXPECT_EQ(third->superview(), nullptr);
    // Only now has the card lost a subview; the first and the hidden second remain.
    EXPECT_EQ(card->subviews().size(), 2u);
}

TEST_F(LayoutTest, LabelShowsAtMostItsLineLimitAndWrapsWithoutOne) {
    struct Case {
        const char* name;
        // The line limit handed to the label, where 0 means none.
        int lines;
    };
    const Case cases[] = {{"unlimited", 0}, {"one line", 1}, {"two lines", 2}};
    auto column = StackView::create();
    column->setTranslatesAutoresizingMaskIntoConstraints(false);
    column->setAxis(LayoutAxis::Vertical);
    std::vector<std::shared_ptr<Label>> labels;
    for (const auto& c : cases) {
        labels.push_back(makeLabel(longText(), c.lines));
        column->addArrangedSubview(labels.back());
    }
    // Two lines set by a line break and free of any limit, used as a ruler for the height of two
    // lines in this font.
    auto reference = makeLabel("one\ntwo", 0);
    column->addArrangedSubview(reference);
    root().addSubview(column);
    // The fixed width of 200 makes the long texts wrap; the height is left open so that each label
    // can take what it needs.
    activateConstraints({column->topAnchor().constraintEqualTo(root().topAnchor()),
                         column->leadingAnchor().constraintEqualTo(root().leadingAnchor()),
                         column->widthAnchor().constraintEqualToConstant(200)});
    show();

    EXPECT_GT(labels[0]->displayedLineCount(), 3) << cases[0].name;
    EXPECT_EQ(labels[1]->displayedLineCount(), 1) << cases[1].name;
    EXPECT_EQ(labels[2]->displayedLineCount(), 2) << cases[2].name;
    // Each label is held to the column's width, although its text on a single line would be much
    // wider.
    for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(labels[i]->frame().size.width, 200) << cases[i].name;
    // The limited label is exactly as tall as two lines of the same font.
    EXPECT_EQ(labels[2]->frame().size.height, reference->frame().size.height);
    EXPECT_GT(labels[0]->frame().size.height, labels[2]->frame().size.height);
    // Together with the check above this orders the heights by limit: one line, then two, then
    // unlimited.
    EXPECT_LT(labels[1]->frame().size.height, labels[2]->frame().size.height);
}

TEST_F(LayoutTest, ScrollViewContentTakesTheVisibleWidthAndScrollsVertically) {
    auto scroll = ScrollView::create();
    scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto content = StackView::create();
    content->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->setAxis(LayoutAxis::Vertical);
    content->setSpacing(10);
    // Thirty labels of several lines each, enough to make the content taller than the visible
    // area, as a later check requires.
    for (int i = 0; i < 30; ++i) content->addArrangedSubview(makeLabel(longText(), 0));
    root().addSubview(scroll);
    scroll->addSubview(content);
    // Ties to the scroll view's top and bottom set the space around the content, not its visible
    // height. The last constraint fixes the content's width to the visible one less 20, so the
    // texts wrap instead of running off sideways.
    activateConstraints({
        scroll->topAnchor().constraintEqualTo(root().topAnchor(), 100),
        scroll->leadingAnchor().constraintEqualTo(root().leadingAnchor()),
        scroll->trailingAnchor().constraintEqualTo(root().trailingAnchor()),
        scroll->bottomAnchor().constraintEqualTo(root().bottomAnchor()),
        content->topAnchor().constraintEqualTo(scroll->topAnchor(), 10),
        content->leadingAnchor().constraintEqualTo(scroll->leadingAnchor(), 10),
        content->trailingAnchor().constraintEqualTo(scroll->trailingAnchor(), -10),
        content->bottomAnchor().constraintEqualTo(scroll->bottomAnchor(), -14),
        content->widthAnchor().constraintEqualTo(scroll->widthAnchor(), -20),
    });
    show();

    // The scroll view keeps to its own four ties, 844 - 100 = 744 high, however tall its content
    // is.
    EXPECT_EQ(scroll->frame(), (Rect{{0, 100}, {390, 744}}));
    const Rect contentFrame = content->frame();
    EXPECT_EQ(contentFrame.origin, (Point{10, 10}));
    EXPECT_EQ(contentFrame.size.width, 370);
    // The scrollable size is the content with its 10 above and 14 below, across the full visible
    // width.
    EXPECT_EQ(scroll->contentSize(), (Size{390, 10 + contentFrame.size.height + 14}));
    EXPECT_GT(scroll->contentSize().height, 744);
    // The texts wrap at the content's width, and the content is as tall as they
    // are in the first frame painted (the labels' natural width is far wider).
    auto stackedHeight = [&] {
        const auto& labels = content->arrangedSubviews();
        // There is one gap fewer than there are labels: 30 labels give 29 gaps of 10, or 290. The
        // list must not be empty, as the size is unsigned and 0 - 1 would wrap round.
        double height = 10.0 * static_cast<double>(labels.size() - 1);
        for (const auto& label : labels) height += label->frame().size.height;
        return height;
    };
    const double oneLine = makeLabel("word")->font().pointSize;
    // The font's size is 12, so the label has to be more than 36 high, which a text left on one
    // line would not reach.
    EXPECT_GT(content->arrangedSubviews().front()->frame().size.height, 3 * oneLine);
    EXPECT_EQ(contentFrame.size.height, stackedHeight());
    // One more frame must change nothing: the first one painted already had the final size.
    ASSERT_TRUE(waitForFrame(window()));
    EXPECT_EQ(content->frame(), contentFrame);

    // A narrower window wraps the texts into more lines, and the content grows with them.
    ASSERT_EQ(platform::testing::resizeWindow(window(), 300, 844), (Size{300, 844}));
    // 300 - 20 = 280, from the same width constraint as before.
    EXPECT_EQ(content->frame().size.width, 280);
    EXPECT_GT(content->frame().size.height, contentFrame.size.height);
    // The content must match its labels again after they wrap anew, neither cutting them off nor
    // keeping spare height.
    EXPECT_EQ(content->frame().size.height, stackedHeight());
    EXPECT_EQ(scroll->contentSize(), (Size{300, 10 + content->frame().size.height + 14}));

    // The content is taller than the 744 visible, and this offset has to be reached exactly.
    scroll->setContentOffset({0, 200}, false);
    ASSERT_TRUE(waitForFrame(window()));
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 200}));
    // Scrolling moves the content on screen, not its frame in the scroll view.
    EXPECT_EQ(content->frame().origin, (Point{10, 10}));
    // In the window the content starts at the scroll view's 100, plus its own 10, less the 200
    // scrolled: -90, above the window's top edge.
    EXPECT_EQ(content->frameInWindow().origin.y, 100 + 10 - 200);
    scroll->setContentOffset({0, 0}, true);
    // Read without waiting for a frame: even when animation is asked for, the offset has to report
    // its target at once.
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
}

TEST_F(LayoutTest, BackgroundBorderCornersAndStackingReachTheScreen) {
    const Color rootColor = Color::rgb(4, 9, 20, 1), red = Color::rgb(220, 20, 30, 1), blue = Color::rgb(20, 40, 230, 1),
                border = Color::rgb(56, 189, 248, 1);
    root().setBackgroundColor(rootColor);
    auto lower = makeView(red);
    auto upper = makeView(blue);
    auto framed = makeView(red);
    framed->layer().setBorderWidth(3);
    framed->layer().setBorderColor(border);
    framed->layer().setCornerRadius(20);
    // The order of adding decides what lies on top: the upper view comes after the lower one and
    // covers it where they meet.
    for (auto& v : {lower, upper, framed}) root().addSubview(v);
    // The lower view covers 10 to 110 both ways and the upper one 60 to 160, so they overlap from
    // 60 to 110. The framed view lies apart from them, from y = 200.
    activateConstraints({
        lower->topAnchor().constraintEqualTo(root().topAnchor(), 10),
        lower->leadingAnchor().constraintEqualTo(root().leadingAnchor(), 10),
        lower->widthAnchor().constraintEqualToConstant(100),
        lower->heightAnchor().constraintEqualToConstant(100),
        upper->topAnchor().constraintEqualTo(root().topAnchor(), 60),
        upper->leadingAnchor().constraintEqualTo(root().leadingAnchor(), 60),
        upper->widthAnchor().constraintEqualToConstant(100),
        upper->heightAnchor().constraintEqualToConstant(100),
        framed->topAnchor().constraintEqualTo(root().topAnchor(), 200),
        framed->leadingAnchor().constraintEqualTo(root().leadingAnchor(), 10),
        framed->widthAnchor().constraintEqualToConstant(100),
        framed->heightAnchor().constraintEqualToConstant(100),
    });
    show();

    expectPixel(window(), 300, 500, rootColor, "root background");
    expectPixel(window(), 30, 30, red, "lower view alone");
    // (80, 80) is inside both squares, so its colour tells which of them was drawn last.
    expectPixel(window(), 80, 80, blue, "overlap: the later sibling lies above");
    expectPixel(window(), 60, 250, red, "framed view inside");
    // One row below the view's top edge, within the border of 3, and far enough from the sides to
    // miss the rounded corners.
    expectPixel(window(), 60, 201, border, "top border");
    // The corner's arc has its centre at (30, 220) and a radius of 20. This point is 19 away in
    // each direction, about 27 in all, so it lies outside the shape.
    expectPixel(window(), 11, 201, rootColor, "rounded corner shows what lies below");

    // Re-adding moves a view above its siblings.
    root().addSubview(lower);
    ASSERT_TRUE(waitForFrame(window()));
    // The same point as before now shows the other colour: the order has changed while both views
    // kept their places.
    expectPixel(window(), 80, 80, red, "re-added view on top");
}

TEST_F(LayoutTest, HiddenViewHidesEverythingInside) {
    const Color rootColor = Color::rgb(4, 9, 20, 1), green = Color::rgb(10, 200, 90, 1);
    root().setBackgroundColor(rootColor);
    auto parent = makeView();
    auto child = makeView(green);
    // The child joins its parent before the parent is in the window, so the finished branch is
    // added as a whole.
    parent->addSubview(child);
    root().addSubview(parent);
    // The child is pinned to all four edges of its parent and covers it, so the point (100, 100)
    // in the middle belongs to the child.
    activateConstraints({parent->topAnchor().constraintEqualTo(root().topAnchor(), 50),
                         parent->leadingAnchor().constraintEqualTo(root().leadingAnchor(), 50),
                         parent->widthAnchor().constraintEqualToConstant(100),
                         parent->heightAnchor().constraintEqualToConstant(100),
                         child->topAnchor().constraintEqualTo(parent->topAnchor()),
                         child->leadingAnchor().constraintEqualTo(parent->leadingAnchor()),
                         child->trailingAnchor().constraintEqualTo(parent->trailingAnchor()),
                         child->bottomAnchor().constraintEqualTo(parent->bottomAnchor())});
    show();
    // Makes sure that the child was drawn at all; otherwise the check after hiding would prove
    // nothing.
    expectPixel(window(), 100, 100, green, "shown");

    parent->setHidden(true);
    ASSERT_TRUE(waitForFrame(window()));
    EXPECT_TRUE(parent->isHidden());
    // The child's own setting is left alone; it disappears because its parent does, and isHidden()
    // tells only about the view itself.
    EXPECT_FALSE(child->isHidden());
    expectPixel(window(), 100, 100, rootColor, "parent hidden");
}

TEST(ScreenTest, PhoneSizedUnlessConfigured) {
    // Expects that the variable has not been given a usable size before this test runs.
    EXPECT_EQ(Screen::main().bounds(), (Rect{{0, 0}, {390, 844}}));
    EXPECT_EQ(Screen::main().safeAreaInsets(), EdgeInsets{});
    setenv("HALVANE_SCREEN_SIZE", "800x600", 1);
    // The size follows the variable even though bounds() has been called before, so the first
    // answer must not be kept.
    EXPECT_EQ(Screen::main().bounds(), (Rect{{0, 0}, {800, 600}}));
    setenv("HALVANE_SCREEN_SIZE", "wide", 1);
    // Text that is not a size falls back to the phone's size, and does not keep the 800 by 600 set
    // before.
    EXPECT_EQ(Screen::main().bounds(), (Rect{{0, 0}, {390, 844}}));
    setenv("HALVANE_SCREEN_SIZE", "", 1);
    EXPECT_EQ(Screen::main().bounds(), (Rect{{0, 0}, {390, 844}}));
}

TEST(ColorTest, ComponentsAreEightBitValuesOver255AndAlphaIsReplaced) {
    const Color c = Color::rgb(56, 189, 248, 0.45);
    // Compared as doubles: the component is the full quotient, about 0.2196, and is not rounded to
    // fewer digits.
    EXPECT_DOUBLE_EQ(c.red, 56 / 255.0);
    EXPECT_DOUBLE_EQ(c.blue, 248 / 255.0);
    // The new alpha takes the place of the old one and is not multiplied with it, which would give
    // 0.45 * 0.35 = 0.1575. The three colours stay as they were.
    EXPECT_EQ(c.withAlphaComponent(0.35), (Color{56 / 255.0, 189 / 255.0, 248 / 255.0, 0.35}));
    EXPECT_EQ(Color::white(), (Color{1, 1, 1, 1}));
}

}  // namespace
}  // namespace platform::test
