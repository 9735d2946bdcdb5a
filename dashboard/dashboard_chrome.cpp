// SPDX-License-Identifier: Apache-2.0
// The fixed frame of the screen (header, tab row, scroll container) and the
// four native cards. Built once, during view loading; rendering and tab
// switching only restyle, refill, hide and show what is made here.

#include "app/halvane_pocket_root_view_controller.h"
#include "dashboard/button_look.h"
#include "dashboard/dashboard_tables.h"

#include <vector>

using platform::Color;
using platform::Font;
using platform::FontWeight;

namespace {

// Makes a label whose text is known when it is built, such as a card title. Passing 0 for lines
// removes the line limit, so long titles wrap instead of being cut off.
std::shared_ptr<platform::Label> makeLabel(std::string_view text, const Font& font, const Color& color, int lines) {
    auto label = platform::Label::create();
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setNumberOfLines(lines);
    return label;
}

// For labels that exist before the chrome is built. It leaves the text alone, so it can run before
// or after setText().
void styleLabel(platform::Label& label, const Font& font, const Color& color, int lines) {
    label.setFont(font);
    label.setTextColor(color);
    label.setNumberOfLines(lines);
}

// A button may have no title label; the font is then left as it is and nothing is reported.
void setTitleFont(platform::Button& button, const Font& font) {
    if (platform::Label* titleLabel = button.titleLabel()) titleLabel->setFont(font);
}

// The spacing of 4 and the equal shares set here also carry over to larger text, because
// lineUpButtons() copies both from the row into each line it makes.
std::shared_ptr<platform::StackView> makeButtonRow() {
    auto row = platform::StackView::create();
    row->setAxis(platform::LayoutAxis::Horizontal);
    row->setDistribution(platform::StackDistribution::FillEqually);
    row->setSpacing(4);
    return row;
}

// The buttons of a row in order, also while lineUpButtons() has split it.
std::vector<std::shared_ptr<platform::View>> buttonsOf(const platform::StackView& row) {
    std::vector<std::shared_ptr<platform::View>> buttons;
    for (const auto& view : row.arrangedSubviews()) {
        // A child that is itself a stack view is taken for a line made by lineUpButtons() and
        // replaced by its contents. This goes one level deep, so a stack view can't serve as a
        // button in these rows.
        if (auto part = std::dynamic_pointer_cast<platform::StackView>(view))
            buttons.insert(buttons.end(), part->arrangedSubviews().begin(), part->arrangedSubviews().end());
        else
            buttons.push_back(view);
    }
    return buttons;
}

// An equal-width row of buttons at the text's own size; with larger text,
// rows of at most perRow under each other. A share of a phone's width that
// holds "Almanack" or "Storm" at 1x would break the word inside at 2x; a
// wider share keeps each word whole and most titles on one line.
void lineUpButtons(platform::StackView& row, std::size_t perRow) {
    // The setting is read afresh on each call, so the same function both splits a row and joins it
    // again. perRow must not be 0, as the split below divides by it.
    const bool split = platform::isLargerTextEnabled();
    const auto buttons = buttonsOf(row);
    // Equal counts mean no line wraps several buttons, so a flat row needs no work. Five buttons
    // directly in the row give 5 and 5 and return here; the same five split in lines of two give 5
    // against 3 and are rebuilt. With larger text on, the row is rebuilt on every call.
    if (!split && buttons.size() == row.arrangedSubviews().size()) return;
    // The shared pointers in buttons keep each button alive while it has no parent view.
    for (const auto& button : buttons) button->removeFromSuperview();
    // What is left in the row now is the emptied lines of an earlier split. The loop walks a copy
    // of the list because removing a view changes the list itself.
    for (const auto& part : std::vector(row.arrangedSubviews())) part->removeFromSuperview();
    row.setAxis(split ? platform::LayoutAxis::Vertical : platform::LayoutAxis::Horizontal);
    // Without a split, line stays on the row itself and the buttons go straight back into it; with
    // a split, it moves to each new line in turn.
    platform::StackView* line = &row;
    for (std::size_t position = 0; position < buttons.size(); ++position) {
        // Starts a new line at each multiple of perRow. With five buttons and perRow 2, positions
        // 0, 2 and 4 start lines of two, two and one; the last button then has the full width,
        // since each line shares its width out equally.
        if (split && position % perRow == 0) {
            auto part = platform::StackView::create();
            part->setAxis(platform::LayoutAxis::Horizontal);
            part->setDistribution(row.distribution());
            part->setSpacing(row.spacing());
            row.addArrangedSubview(part);
            // The plain pointer stays valid because the row took shared ownership of the part on
            // the line above.
            line = part.get();
        }
        line->addArrangedSubview(buttons[position]);
    }
}

// Lines the row up now and again whenever larger text is switched on or off.
void keepWordsWhole(const std::shared_ptr<platform::StackView>& row, std::size_t perRow) {
    // The first call arranges the buttons already in the row, so callers fill the row before they
    // come here.
    lineUpButtons(*row, perRow);
    // The observer holds the row weakly, so watching the setting does not keep a discarded row
    // alive. Its result tells the caller whether the row still exists: false once it is gone.
    platform::observeLargerText([weak = std::weak_ptr(row), perRow] {
        auto row = weak.lock();
        if (row) lineUpButtons(*row, perRow);
        return row != nullptr;
    });
}

}  // namespace

// Builds from the outside in: header, tab row, scroll container, then the constraints, and last
// the cards, which go into contentStack. It adds new views on each call and has no guard against a
// second one, so it must run once per controller.
void HalvanePocketRootViewController::setupChrome() {
    platform::View& root = view();
    platform::LayoutGuide& safeArea = root.safeAreaLayoutGuide();
    // The keyboard focus ring: the badge's sky blue, apart from every button border.
    root.setTintColor(Color::rgb(125, 211, 252, 1));

    auto header = platform::View::create();
    // Views placed by the constraints below switch this off; otherwise the constraints derived
    // from their frames would conflict with the explicit ones.
    header->setTranslatesAutoresizingMaskIntoConstraints(false);
    header->setBackgroundColor(Color::rgb(7, 16, 32, 1));
    header->layer().setBorderWidth(1);
    header->layer().setBorderColor(Color::rgb(56, 189, 248, 0.35));
    root.addSubview(header);

    headerBadge->setTranslatesAutoresizingMaskIntoConstraints(false);
    headerBadge->setText("📱 HALVANE · IPHONE POCKET EDGE CELL (OQX-8D · 0 FLOATS · 3,240 mJ/h)");
    styleLabel(*headerBadge, Font::monospacedSystemFont(9.5, FontWeight::Bold), Color::rgb(125, 211, 252, 1), 1);

    headerTitle->setTranslatesAutoresizingMaskIntoConstraints(false);
    headerTitle->setText("Jorvald Halvane — Personal AI Guide & 10-Sensor Cell");
    styleLabel(*headerTitle, Font::systemFont(15, FontWeight::Heavy), Color::white(), 1);

    tabStack->setTranslatesAutoresizingMaskIntoConstraints(false);
    tabStack->setAxis(platform::LayoutAxis::Horizontal);
    tabStack->setDistribution(platform::StackDistribution::FillEqually);
    tabStack->setSpacing(5);
    for (const Dashboard::TabRow& row : Dashboard::tabTable) {
        const std::string tab(row.key);
        auto button = makeTabButton(tab, row.title);
        // Stored under the same key that a tap on the button hands to switchTab(), so key and
        // button stay matched.
        tabButtons[tab] = button;
        tabStack->addArrangedSubview(button);
    }
    // Comes after the loop because the buttons must be in the row before it is lined up. With
    // larger text the tabs stand two to a line.
    keepWordsWhole(tabStack, 2);

    header->addSubview(headerBadge);
    header->addSubview(headerTitle);
    header->addSubview(tabStack);

    scrollContainer->setTranslatesAutoresizingMaskIntoConstraints(false);
    root.addSubview(scrollContainer);

    contentStack->setTranslatesAutoresizingMaskIntoConstraints(false);
    contentStack->setAxis(platform::LayoutAxis::Vertical);
    contentStack->setSpacing(10);
    scrollContainer->addSubview(contentStack);

    // The views must already share a common ancestor here, so the addSubview() calls come first.
    // The header has no height of its own: it follows from the chain 6 + badge + 2 + title + 6 +
    // 32 + 8, which is 54 plus the two label heights. Content width is the container's less 20,
    // matching the insets of 10 on each side, so the page scrolls vertically but not sideways.
    // Trailing and bottom insets are negative because they point inwards.
    platform::activateConstraints({
        header->topAnchor().constraintEqualTo(safeArea.topAnchor()),
        header->leadingAnchor().constraintEqualTo(root.leadingAnchor()),
        header->trailingAnchor().constraintEqualTo(root.trailingAnchor()),
        headerBadge->topAnchor().constraintEqualTo(header->topAnchor(), 6),
        headerBadge->leadingAnchor().constraintEqualTo(header->leadingAnchor(), 12),
        headerBadge->trailingAnchor().constraintEqualTo(header->trailingAnchor(), -12),
        headerTitle->topAnchor().constraintEqualTo(headerBadge->bottomAnchor(), 2),
        headerTitle->leadingAnchor().constraintEqualTo(header->leadingAnchor(), 12),
        headerTitle->trailingAnchor().constraintEqualTo(header->trailingAnchor(), -12),
        tabStack->topAnchor().constraintEqualTo(headerTitle->bottomAnchor(), 6),
        tabStack->leadingAnchor().constraintEqualTo(header->leadingAnchor(), 10),
        tabStack->trailingAnchor().constraintEqualTo(header->trailingAnchor(), -10),
        tabStack->heightAnchor().constraintEqualToConstant(32),
        tabStack->bottomAnchor().constraintEqualTo(header->bottomAnchor(), -8),
        scrollContainer->topAnchor().constraintEqualTo(header->bottomAnchor()),
        scrollContainer->leadingAnchor().constraintEqualTo(root.leadingAnchor()),
        scrollContainer->trailingAnchor().constraintEqualTo(root.trailingAnchor()),
        scrollContainer->bottomAnchor().constraintEqualTo(safeArea.bottomAnchor()),
        contentStack->topAnchor().constraintEqualTo(scrollContainer->topAnchor(), 10),
        contentStack->leadingAnchor().constraintEqualTo(scrollContainer->leadingAnchor(), 10),
        contentStack->trailingAnchor().constraintEqualTo(scrollContainer->trailingAnchor(), -10),
        contentStack->bottomAnchor().constraintEqualTo(scrollContainer->bottomAnchor(), -14),
        contentStack->widthAnchor().constraintEqualTo(scrollContainer->widthAnchor(), -20),
    });

    buildNativeCards();
}

// Adds the cards to contentStack in their order on screen: guide, tuple, almanack, sensors. Each
// card is also kept in a member, so that it can be reached again after this method returns.
void HalvanePocketRootViewController::buildNativeCards() {
    const Font cardTitleFont = Font::monospacedSystemFont(10, FontWeight::Bold);
    const Color gold = Color::rgb(253, 224, 71, 1);

    auto guideCard = makeCard(Color::rgb(253, 224, 71, 0.55));
    auto guideTitle =
        makeLabel("🗣️ JORVALD HALVANE · LIVE VOCAL-TRACT & STUDY GUIDE (97 LANGUAGES)", cardTitleFont, gold, 0);
    // Only the look is set; the text comes from elsewhere, for instance from a tap on a study-tour
    // button. Lines are unlimited because the length of that text varies.
    styleLabel(*speechBoxLabel, Font::systemFont(12, FontWeight::Medium), Color::rgb(241, 245, 249, 1), 0);
    auto studyTourRow = makeButtonRow();
    for (const Dashboard::StudyTourRow& row : Dashboard::studyTourTable)
        studyTourRow->addArrangedSubview(makeStudyTourButton(std::string(row.key), row.title, row.quote));
    keepWordsWhole(studyTourRow, 3);
    guideCard->addArrangedSubview(guideTitle);
    guideCard->addArrangedSubview(speechBoxLabel);
    guideCard->addArrangedSubview(studyTourRow);
    guideCardView = guideCard;
    contentStack->addArrangedSubview(guideCard);

    auto tupleCard = makeCard(Color::rgb(52, 211, 153, 0.55));
    styleLabel(*sealBadgeLabel, Font::monospacedSystemFont(10, FontWeight::Bold), Color::rgb(110, 231, 183, 1), 2);
    styleLabel(*s4LaneLabel, Font::monospacedSystemFont(9.5, FontWeight::Regular), Color::rgb(226, 232, 240, 1), 2);
    styleLabel(*c4LaneLabel, Font::monospacedSystemFont(9.5, FontWeight::Semibold), Color::rgb(125, 211, 252, 1),
               2);
    auto firstScenarioRow = makeButtonRow();
    auto secondScenarioRow = makeButtonRow();
    // Counts positions because the position decides the row: those below scenariosInFirstRow go to
    // the first, the rest to the second. If it were 3, positions 0 to 2 would fill the first row.
    for (std::size_t position = 0; position < Dashboard::scenarioButtonTable.size(); ++position) {
        const Dashboard::ScenarioButtonRow& row = Dashboard::scenarioButtonTable[position];
        const std::string scenario(row.key);
        auto button = makeScenarioButton(scenario, row.title);
        scenarioButtons[scenario] = button;
        (position < Dashboard::scenariosInFirstRow ? firstScenarioRow : secondScenarioRow)->addArrangedSubview(button);
    }
    tupleCard->addArrangedSubview(sealBadgeLabel);
    tupleCard->addArrangedSubview(s4LaneLabel);
    tupleCard->addArrangedSubview(c4LaneLabel);
    tupleCard->addArrangedSubview(firstScenarioRow);
    tupleCard->addArrangedSubview(secondScenarioRow);
    tupleCardView = tupleCard;
    contentStack->addArrangedSubview(tupleCard);

    auto almCard = makeCard(Color::rgb(56, 189, 248, 0.45));
    almCard->addArrangedSubview(makeLabel(
        "🌅 POOR QUILLET'S MORNING ALMANACK · 4-DOMAIN PERSONAL ASSISTANT BRIEFING", cardTitleFont, gold, 0));
    // body refers to the controller's own label pointers, so each row displays the very label
    // whose text is changed later, not a copy. The colour serves both the row's title and its
    // border.
    const struct {
        std::string_view title;
        const std::shared_ptr<platform::Label>& body;
        Color color;
    } domainTable[] = {
        {"🌀 1. Atmosphere & Barometer (Study 09)", wxCardBody, Color::rgb(253, 224, 71, 1)},
        {"✈️ 2. Live Airspace & Sky Shield (Studies 32 & 60)", airCardBody, Color::rgb(110, 231, 183, 1)},
        {"☀️ 3. Space Weather & L1/L5 TEC (Studies 01 & 03)", spaceCardBody, Color::rgb(125, 211, 252, 1)},
        {"🔐 4. Sovereign Pocket Vault (3,240 mJ/h Budget)", vaultCardBody, Color::rgb(216, 180, 254, 1)},
    };
    for (const auto& domain : domainTable) almCard->addArrangedSubview(makeDomainRow(domain.title, domain.body, domain.color));
    almCardView = almCard;
    contentStack->addArrangedSubview(almCard);

    auto sensorCard = makeCard(Color::rgb(168, 85, 247, 0.45));
    auto sensorTitle = makeLabel("📡 10 ON-DEVICE IPHONE SENSORS QUANTIZED TO EXACT INTEGERS (ℤ × ℚ)", cardTitleFont,
                                 Color::rgb(216, 180, 254, 1), 0);
    // The stack goes into the card without any rows; this method sets just its direction and
    // spacing.
    sensorRowsStack->setAxis(platform::LayoutAxis::Vertical);
    sensorRowsStack->setSpacing(4);
    sensorCard->addArrangedSubview(sensorTitle);
    sensorCard->addArrangedSubview(sensorRowsStack);
    sensorCardView = sensorCard;
    contentStack->addArrangedSubview(sensorCard);
}

std::shared_ptr<platform::StackView> HalvanePocketRootViewController::makeCard(const Color& borderColor) {
    auto card = platform::StackView::create();
    card->setAxis(platform::LayoutAxis::Vertical);
    card->setSpacing(5);
    // Without this the stack view would ignore the margins set on the next line, and the content
    // would touch the card's border.
    card->setLayoutMarginsRelativeArrangement(true);
    card->setDirectionalLayoutMargins({.top = 8, .leading = 10, .bottom = 8, .trailing = 10});
    card->setBackgroundColor(Color::rgb(9, 18, 34, 0.96));
    card->layer().setCornerRadius(9);
    card->layer().setBorderWidth(1);
    card->layer().setBorderColor(borderColor);
    return card;
}

// Wraps a label the controller already owns, which from then on is shared by the controller and
// the row. A label can have one parent view, so each body label belongs in one row.
std::shared_ptr<platform::View> HalvanePocketRootViewController::makeDomainRow(
    std::string_view title, const std::shared_ptr<platform::Label>& bodyLabel, const Color& color) {
    auto row = platform::StackView::create();
    row->setAxis(platform::LayoutAxis::Vertical);
    row->setSpacing(2);
    row->setLayoutMarginsRelativeArrangement(true);
    row->setDirectionalLayoutMargins({.top = 5, .leading = 8, .bottom = 5, .trailing = 8});
    row->setBackgroundColor(Color::rgb(5, 11, 24, 1));
    row->layer().setCornerRadius(6);
    row->layer().setBorderWidth(1);
    // The same hue as the title at 35% opacity, so that the border stays fainter than the text.
    row->layer().setBorderColor(color.withAlphaComponent(0.35));
    row->addArrangedSubview(makeLabel(title, Font::systemFont(10.5, FontWeight::Bold), color, 0));
    // The body keeps its text; only its look is set here.
    styleLabel(*bodyLabel, Font::monospacedSystemFont(9.5, FontWeight::Regular), Color::rgb(203, 213, 225, 1), 2);
    row->addArrangedSubview(bodyLabel);
    return row;
}

std::shared_ptr<platform::Button> HalvanePocketRootViewController::makeTabButton(const std::string& tab,
                                                                                 std::string_view title) {
    auto button = platform::Button::create(platform::ButtonType::System);
    button->setTitle(title, platform::ControlState::Normal);
    setTitleFont(*button, Font::systemFont(11.5, FontWeight::Bold));
    // Colours come from every tab switch, the first one during start-up.
    button->layer().setCornerRadius(7);
    button->layer().setBorderWidth(1);
    // The button is kept in a member of the controller, so a strong reference to the controller
    // here would form a cycle and neither would be freed. The key is captured by value because the
    // caller's string ends with its loop pass.
    button->addAction(
        [weak = weakSelf(), tab] {
            if (auto self = weak.lock()) self->switchTab(tab);
        },
        platform::ControlEvent::TouchUpInside);
    return button;
}

// The tour key is copied into the tap handler, but quote is captured as a view: its characters
// must outlive the button. The caller passes text from studyTourTable.
std::shared_ptr<platform::Button> HalvanePocketRootViewController::makeStudyTourButton(const std::string& tour,
                                                                                       std::string_view title,
                                                                                       std::string_view quote) {
    auto button = platform::Button::create(platform::ButtonType::System);
    button->setTitle(title, platform::ControlState::Normal);
    applyStudyButtonLook(*button, Font::systemFont(10, FontWeight::Bold), Color::rgb(186, 230, 253, 1));
    button->heightAnchor().constraintEqualToConstant(26)->setActive(true);
    // The quote is shown until the next scenario render replaces it with the speech.
    button->addAction(
        [weak = weakSelf(), tour, quote] {
            auto self = weak.lock();
            if (!self) return;
            // A tap records the tour and changes the speech text directly; it does not go through
            // applyScenario().
            self->activeStudyTour = tour;
            self->speechBoxLabel->setText(quote);
        },
        platform::ControlEvent::TouchUpInside);
    return button;
}

// Unlike a study-tour button, which writes to the speech label itself, a tap here hands the key to
// applyScenario(). The handler holds the controller weakly, as scenarioButtons keeps the button
// alive from the controller's side.
std::shared_ptr<platform::Button> HalvanePocketRootViewController::makeScenarioButton(const std::string& scenario,
                                                                                      std::string_view title) {
    auto button = platform::Button::create(platform::ButtonType::System);
    button->setTitle(title, platform::ControlState::Normal);
    setTitleFont(*button, Font::systemFont(10.5, FontWeight::Bold));
    // Colours come from every render, the first one during start-up.
    button->layer().setCornerRadius(6);
    button->layer().setBorderWidth(1);
    button->heightAnchor().constraintEqualToConstant(27)->setActive(true);
    button->addAction(
        [weak = weakSelf(), scenario] {
            if (auto self = weak.lock()) self->applyScenario(scenario);
        },
        platform::ControlEvent::TouchUpInside);
    return button;
}
