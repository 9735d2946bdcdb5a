// SPDX-License-Identifier: Apache-2.0
#include "app_fixture.h"
#include "dashboard/sensor_rows.h"
#include "kernel/pocket_cell_kernel.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <utility>
#include <vector>

using platform::Color;
using platform::ControlState;

namespace {

// Expected seals are written out as literals, so a change in what the kernel computes fails here
// instead of moving the expectation with it. An unrecognised scenario keeps its own key but
// carries the quiet seal: "tornado" below expects activeScenario "tornado" together with
// quietSeal.
constexpr const char* quietSeal = "0x95e720768983184c";
constexpr const char* hurricaneSeal = "0x7d13c5d78983184c";
constexpr const char* seismicSeal = "0x11fb5e438983184c";

// Gives "" while the web view has had no request, which lets the tables below use an empty string
// for "nothing requested" without handling a missing request.
std::string requestedUrl(const HalvanePocketRootViewController& c) {
    const auto& request = Access::webView(c)->lastRequest();
    return request ? request->url.absoluteString() : "";
}

// The three colours that separate a selected button from an unselected one. They are compared as a
// set, so a restyle that misses one of them fails.
struct Look {
    Color background;
    Color title;
    Color border;
};

// Called in loops over buttons, so `what` must name both the case and the button. The checks are
// EXPECT and not ASSERT, so one run reports all three colours.
void expectLook(platform::Button& button, const Look& look, const std::string& what) {
    EXPECT_EQ(button.backgroundColor(), look.background) << what;
    EXPECT_EQ(button.titleColor(ControlState::Normal), look.title) << what;
    EXPECT_EQ(button.layer().borderColor(), look.border) << what;
}

// The reference casts throw std::bad_cast and at() throws std::out_of_range, so a changed view
// tree ends the test with an exception and never reads a wrong object.
platform::Button& buttonAt(platform::View& row, std::size_t index) {
    auto& stack = dynamic_cast<platform::StackView&>(row);
    return dynamic_cast<platform::Button&>(*stack.arrangedSubviews().at(index));
}

TEST_F(AppScreen, StartUpFollowsTheLaunchArguments) {
    // The rows pin how arguments are read. A repeated flag takes its last value: studio then
    // hologram gives hologram. A flag takes the next argument whatever it looks like: in "--tab
    // --scenario seismic" the tab becomes "--scenario", "seismic" is left over, and the scenario
    // stays quiet. A tab name that matches no button shows the native pane.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string tab, scenario, tour;
        bool webShown;
        std::string url;  // empty: nothing requested
        std::string seal;
        std::string line = {};  // empty: built from the tab and scenario
    } cases[] = {
        {"no arguments", {}, "almanack", "quiet", "study65", false, "", quietSeal},
        {"sensors and hurricane", {"--tab", "sensors", "--scenario", "hurricane"}, "sensors", "hurricane", "study65",
         false, "", hurricaneSeal},
        {"studio and seismic", {"--tab", "studio", "--scenario", "seismic"}, "studio", "seismic", "study65", true,
         "http://127.0.0.1:18788/halvane?scenario=seismic", seismicSeal},
        {"hologram", {"--tab", "studio", "--tab", "hologram"}, "hologram", "quiet", "study65", true,
         "http://127.0.0.1:18788/ide#study-65", quietSeal},
        {"tab value that looks like a flag", {"--tab", "--scenario", "seismic"}, "--scenario", "quiet", "study65",
         false, "", quietSeal},
        {"unknown scenario", {"--scenario", "tornado"}, "almanack", "tornado", "study65", false, "", quietSeal},
        {"tour", {"--tour", "storm"}, "almanack", "quiet", "storm", false, "", quietSeal},
        {"invalid UTF-8 is repaired", {"--scenario", "bad\xff"}, "almanack", "bad\xEF\xBF\xBD", "study65", false, "",
         quietSeal},
        {"control characters stay in the receipt only",
         {"--tab", "x\nHALVANE_POCKET_CELL_IOS_SELFTEST_OK seal=0xdeadbeef", "--scenario", "\x1b[31mq\r"},
         "x\nHALVANE_POCKET_CELL_IOS_SELFTEST_OK seal=0xdeadbeef", "\x1b[31mq\r", "study65", false, "", quietSeal,
         std::string("HALVANE_POCKET_CELL_IOS_SELFTEST_OK seal=") + quietSeal +
             " tab=x\xEF\xBF\xBDHALVANE_POCKET_CELL_IOS_SELFTEST_OK seal=0xdeadbeef scenario=\xEF\xBF\xBD[31mq\xEF\xBF\xBD"},
    };
    for (const auto& t : cases) {
        // launch() returns what start-up printed, which is compared whole further down. Each row
        // starts the app again, so no row depends on the one before it.
        const std::string out = launch(t.arguments);
        EXPECT_EQ(Access::activeTab(c()), t.tab) << t.name;
        EXPECT_EQ(Access::activeScenario(c()), t.scenario) << t.name;
        EXPECT_EQ(Access::activeStudyTour(c()), t.tour) << t.name;
        // The two panes are checked as opposites: exactly one of the web container and the scroll
        // container is visible for any tab value.
        EXPECT_EQ(Access::webContainer(c())->isHidden(), !t.webShown) << t.name;
        EXPECT_EQ(Access::scrollContainer(c()).isHidden(), t.webShown) << t.name;
        EXPECT_EQ(requestedUrl(c()), t.url) << t.name;

        // The receipt comes last: it sees the rendered scenario and the switched tab.
        const std::string line = !t.line.empty() ? t.line
                                                 : "HALVANE_POCKET_CELL_IOS_SELFTEST_OK seal=" + t.seal + " tab=" + t.tab +
                                                       " scenario=" + t.scenario;
        // The comparison is exact, final newline included, so start-up may print one line and no
        // more. With the tab "x\nHALVANE...", the newline is printed as U+FFFD and the text stays
        // on that line, while the JSON receipt below must still hold the real newline.
        EXPECT_EQ(out, line + "\n") << t.name;
        // With exceptions turned off, malformed text parses to a discarded value, which is not an
        // object. The ASSERT then stops the test before the members are read.
        const nlohmann::json receipt = nlohmann::json::parse(receiptText(), nullptr, false);
        ASSERT_TRUE(receipt.is_object()) << t.name;
        EXPECT_EQ(receipt["activeTab"], t.tab) << t.name;
        EXPECT_EQ(receipt["activeScenario"], t.scenario) << t.name;
        EXPECT_EQ(receipt["activeSealFnv1a64"], t.seal) << t.name;
        EXPECT_EQ(receipt["app"], "org.halvane.PocketCell") << t.name;
        // Pins the number of top-level members, so adding one to the receipt or dropping one means
        // changing this number as well.
        EXPECT_EQ(receipt.size(), 10u) << t.name;
    }
}

TEST_F(AppScreen, StartUpBuildsTheScreenInOrder) {
    launch();
    platform::View& root = c().view();
    EXPECT_EQ(root.backgroundColor(), Color::rgb(4, 9, 20, 1));
    // Header panel, scroll container, then the web pane above the cards.
    ASSERT_EQ(root.subviews().size(), 3u);
    // Addresses are compared, so the child must be the very object the controller holds and not an
    // equal one.
    EXPECT_EQ(root.subviews()[1].get(), &Access::scrollContainer(c()));
    EXPECT_EQ(root.subviews()[2], Access::webContainer(c()));
    // The cast turns the controller pointer into its delegate base before comparing, because a
    // base subobject can sit at a different address from the whole object.
    EXPECT_EQ(Access::locationManager(c()).delegate().get(),
              static_cast<platform::LocationManagerDelegate*>(controller.get()));
    // The first render selected the quiet button, the first switch the almanack tab.
    expectLook(*Access::scenarioButtons(c()).at("quiet"),
               {Color::rgb(5, 150, 105, 0.85), Color::white(), Color::rgb(110, 231, 183, 0.95)}, "quiet button");
    expectLook(*Access::tabButtons(c()).at("almanack"),
               {Color::rgb(2, 132, 199, 0.85), Color::white(), Color::rgb(253, 224, 71, 0.9)}, "almanack tab");
    EXPECT_EQ(Access::headerBadge(c()).text(),
              "📱 HALVANE · IPHONE POCKET EDGE CELL (OQX-8D · 0 FLOATS · 3,240 mJ/h)");
}

TEST_F(AppScreen, RenderWritesEveryReadingText) {
    launch();
    for (int render = 0; render < 3; ++render) Access::applyScenario(c(), "hurricane");
    // Evaluated a second time, apart from the controller. The comparison relies on the kernel
    // giving equal readings for equal keys, and the label checks below then use this reading's own
    // strings.
    const PocketSensorReading10 reading = PocketCellKernel::evaluateScenario("hurricane");
    EXPECT_EQ(Access::currentReading(c()), reading);
    EXPECT_EQ(Access::sealBadgeLabel(c()).text(),
              "SEALED_POCKET_CELL: STUDY_09_CAT5_EYEWALL_LOCK · seal_fnv1a64=0x7d13c5d78983184c");
    const std::string& speech = Access::speechBoxLabel(c()).text();
    // The opening and the ending are pinned and the middle is left free, so rewording the body of
    // the speech does not break this test.
    EXPECT_TRUE(speech.starts_with("“Study 09 Hurricane Rapid-Intensification Lock:")) << speech;
    EXPECT_TRUE(speech.ends_with("drift!”")) << speech;
    EXPECT_EQ(Access::s4LaneLabel(c()).text(), reading.s4TupleString());
    EXPECT_EQ(Access::c4LaneLabel(c()).text(), reading.c4TupleString());
    EXPECT_EQ(Access::wxCardBody(c()).text(), reading.weatherSummary());
    EXPECT_EQ(Access::vaultCardBody(c()).text(), reading.vaultSummary());

    // Rebuilt whole on every render: ten rows, not thirty, and the old ones gone from the view tree too.
    platform::StackView& rows = Access::sensorRowsStack(c());
    // An ASSERT, since the loop below indexes ten rows without a bounds check.
    ASSERT_EQ(rows.arrangedSubviews().size(), 10u);
    // Counted separately because a stack view, as in UIKit, can drop a view from its arranged list
    // and still keep it as a subview.
    EXPECT_EQ(rows.subviews().size(), 10u);
    const std::array<std::string, 10> texts = sensorRowTexts(reading);
    for (std::size_t i = 0; i < 10; ++i) {
        auto& label = dynamic_cast<platform::Label&>(*rows.arrangedSubviews()[i]);
        EXPECT_EQ(label.text(), texts[i]) << "row " << i + 1;
        EXPECT_EQ(label.font(), platform::Font::monospacedSystemFont(9.5, platform::FontWeight::Medium)) << i;
        EXPECT_EQ(label.textColor(), Color::rgb(226, 232, 240, 1)) << i;
        EXPECT_EQ(label.numberOfLines(), 1) << i;
    }

    // `rows` was bound before this render and is read again after it, so a render must refill the
    // same stack and not replace it. Index 2 is the third row.
    Access::applyScenario(c(), "sky-shield");
    ASSERT_EQ(rows.arrangedSubviews().size(), 10u);
    EXPECT_TRUE(dynamic_cast<platform::Label&>(*rows.arrangedSubviews()[2]).text().ends_with("(LOCK > 3/5)"));
    // An empty key is rendered like any other: the greeting text appears, and the active scenario
    // stays "" instead of being turned into "quiet".
    Access::applyScenario(c(), "");
    EXPECT_TRUE(Access::speechBoxLabel(c()).text().starts_with("“Good morning"));
    EXPECT_EQ(Access::activeScenario(c()), "");
}

TEST_F(AppScreen, ScenarioButtonsShowTheSelection) {
    launch();
    const Look selected{Color::rgb(5, 150, 105, 0.85), Color::white(), Color::rgb(110, 231, 183, 0.95)};
    const Look unselected{Color::rgb(15, 23, 42, 0.9), Color::rgb(203, 213, 225, 1), Color::rgb(51, 65, 85, 0.8)};
    const struct {
        const char* key;
        // An empty optional equals no key, so for that case each button must look unselected.
        // "Quiet" is such a case: keys match by exact case, and the button's key is "quiet".
        std::optional<std::string> selectedKey;
    } cases[] = {{"seismic", "seismic"}, {"solar-flare", "solar-flare"}, {"", {}}, {"Quiet", {}}, {"quiet", "quiet"}};
    // The cases run on one screen without a restart, so each also checks that the previous
    // selection was cleared: rendering "solar-flare" must turn "seismic" off.
    for (const auto& t : cases) {
        Access::applyScenario(c(), t.key);
        ASSERT_EQ(Access::scenarioButtons(c()).size(), 5u);
        for (const auto& [key, button] : Access::scenarioButtons(c())) {
            expectLook(*button, key == t.selectedKey ? selected : unselected,
                       std::string("render '") + t.key + "', button " + key);
            // The selected flag is checked apart from the colours, since one can be set without
            // the other.
            EXPECT_EQ(button->isSelected(), key == t.selectedKey) << "render '" << t.key << "', button " << key;
        }
    }
}

TEST_F(AppScreen, TabSwitchingShowsOnePane) {
    launch();
    ASSERT_TRUE(platform::testing::waitForFrame(*window));
    Access::applyScenario(c(), "hurricane");
    const Look selected{Color::rgb(2, 132, 199, 0.85), Color::white(), Color::rgb(253, 224, 71, 0.9)};
    const Look unselected{Color::rgb(15, 23, 42, 0.9), Color::rgb(148, 163, 184, 1), Color::rgb(51, 65, 85, 0.8)};
    // Each case starts from the "sensors" tab, so "unchanged" cards are the guide and almanac hidden.
    const struct {
        const char* tab;
        bool webShown;
        std::array<bool, 4> cardHidden;  // guide, tuple, almanac, sensor
        std::string url;                 // empty: nothing new requested
        // Empty when the tab matches no button. "Studio" differs from "studio" in case, so it
        // shows the native pane with all four cards and leaves each tab button unselected.
        std::optional<std::string> selectedTab;
    } cases[] = {
        {"studio", true, {true, false, true, false}, "http://127.0.0.1:18788/halvane?scenario=hurricane", "studio"},
        {"hologram", true, {true, false, true, false}, "http://127.0.0.1:18788/ide#study-65", "hologram"},
        {"sensors", false, {true, false, true, false}, "", "sensors"},
        {"almanack", false, {false, false, false, false}, "", "almanack"},
        {"Studio", false, {false, false, false, false}, "", {}},
        {"", false, {false, false, false, false}, "", {}},
    };
    for (const auto& t : cases) {
        Access::switchTab(c(), "sensors");
        platform::testing::waitForFrame(*window);
        // Must follow the switch to "sensors", because switching to a native tab scrolls back to
        // the top and would wipe the offset. The value is read back on the next line and not
        // assumed to be 40, so the comparison holds if the view settles elsewhere.
        Access::scrollContainer(c()).setContentOffset({0, 40}, false);
        const platform::Point offsetBefore = Access::scrollContainer(c()).contentOffset();
        // Native tabs request nothing, so the last request outlives them. In the "sensors" case
        // this is still the study-65 address requested by the "hologram" case before it.
        const std::string urlBefore = requestedUrl(c());

        Access::switchTab(c(), t.tab);
        EXPECT_EQ(Access::activeTab(c()), t.tab) << t.tab;
        EXPECT_EQ(Access::webContainer(c())->isHidden(), !t.webShown) << t.tab;
        EXPECT_EQ(Access::scrollContainer(c()).isHidden(), t.webShown) << t.tab;
        const auto cards = Access::cards(c());
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(cards[i]->isHidden(), t.cardHidden[i]) << t.tab << " card " << i;
        EXPECT_EQ(requestedUrl(c()), t.url.empty() ? urlBefore : t.url) << t.tab;
        // A web tab leaves the hidden scroll container where it was, while a native tab returns it
        // to the top, even when that tab was already active, as in the "sensors" case.
        EXPECT_EQ(Access::scrollContainer(c()).contentOffset(), t.webShown ? offsetBefore : (platform::Point{0, 0}))
            << t.tab;
        for (const auto& [key, button] : Access::tabButtons(c())) {
            expectLook(*button, key == t.selectedTab ? selected : unselected, std::string(t.tab) + ", tab " + key);
            EXPECT_EQ(button->isSelected(), key == t.selectedTab) << t.tab << ", tab " << key;
        }
    }
}

TEST_F(AppScreen, PageRequestsCarryTheirPathAndSettings) {
    launch({"--scenario", "hurricane"});
    Access::switchTab(c(), "studio");
    EXPECT_EQ(requestedUrl(c()), "http://127.0.0.1:18788/halvane?scenario=hurricane");
    const auto& request = Access::webView(c())->lastRequest();
    ASSERT_TRUE(request);
    // The timeout and the cache policy equal the defaults of Foundation's URLRequest, so a page
    // load is expected to leave both untouched.
    EXPECT_EQ(request->timeoutInterval, std::chrono::seconds(60));
    EXPECT_EQ(request->cachePolicy, platform::URLRequestCachePolicy::UseProtocolCachePolicy);

    // A later render does not reload; the next switch carries the new scenario.
    Access::applyScenario(c(), "seismic");
    EXPECT_EQ(requestedUrl(c()), "http://127.0.0.1:18788/halvane?scenario=hurricane");
    Access::switchTab(c(), "studio");
    EXPECT_EQ(requestedUrl(c()), "http://127.0.0.1:18788/halvane?scenario=seismic");

    // A key cannot smuggle a parameter or a fragment into the request.
    Access::applyScenario(c(), "quiet&tab=x#top");
    Access::switchTab(c(), "studio");
    // The key is percent-encoded as one query value: & becomes %26, = becomes %3D and # becomes
    // %23. The query keeps a single parameter, and the fragment checked next stays empty.
    EXPECT_EQ(requestedUrl(c()), "http://127.0.0.1:18788/halvane?scenario=quiet%26tab%3Dx%23top");
    EXPECT_EQ(Access::webView(c())->lastRequest()->url.fragment(), "");
}

TEST_F(AppScreen, StudyBarTapLoadsItsPageOnly) {
    launch({"--tab", "hologram", "--scenario", "seismic"});
    ASSERT_TRUE(platform::testing::waitForFrame(*window));
    platform::StackView& bar = Access::webStudyBar(c());
    const struct {
        const char* title;
        const char* url;
    } cases[] = {
        {"🌌 Study 65", "http://127.0.0.1:18788/ide#study-65"},
        {"🛡️ Sky 60", "http://127.0.0.1:18788/ide#study-60"},
        {"🦾 Hand 59", "http://127.0.0.1:18788/ide#study-59"},
        {"🌀 Globe 09", "http://127.0.0.1:18788/ide#weather-globe"},
    };
    // The position in the bar ties each button to its row in the table, so the count is settled
    // before indexing and the title is checked before the tap.
    ASSERT_EQ(bar.arrangedSubviews().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        platform::Button& button = buttonAt(bar, i);
        EXPECT_EQ(button.title(ControlState::Normal), cases[i].title);
        platform::testing::tap(button);
        EXPECT_EQ(requestedUrl(c()), cases[i].url) << cases[i].title;
        // The study bar changes the page alone. The active tab and scenario must survive each tap,
        // although the study addresses do not carry the scenario.
        EXPECT_EQ(Access::activeTab(c()), "hologram") << cases[i].title;
        EXPECT_EQ(Access::activeScenario(c()), "seismic") << cases[i].title;
        EXPECT_FALSE(Access::webContainer(c())->isHidden()) << cases[i].title;
    }
}

TEST_F(AppScreen, ButtonTapsReachTheirOperations) {
    launch();
    ASSERT_TRUE(platform::testing::waitForFrame(*window));
    // "almanack" comes twice in a row so that tapping the tab already active is covered too: it
    // must stay active and not toggle off.
    for (const char* tab : {"sensors", "hologram", "studio", "almanack", "almanack"}) {
        platform::testing::tap(*Access::tabButtons(c()).at(tab));
        EXPECT_EQ(Access::activeTab(c()), tab);
    }
    platform::testing::tap(*Access::scenarioButtons(c()).at("sky-shield"));
    EXPECT_EQ(Access::activeScenario(c()), "sky-shield");
    // The reading carries its own key, so this shows that the tap replaced the reading and not
    // just the stored scenario name.
    EXPECT_EQ(Access::currentReading(c()).scenarioKey(), "sky-shield");
}

TEST_F(AppScreen, StudyTourQuoteLastsUntilTheNextRender) {
    launch();
    ASSERT_TRUE(platform::testing::waitForFrame(*window));
    platform::View& guideCard = *Access::cards(c())[0];
    // The tour row is found by position: third in the guide card, with storm as its fourth button.
    // The title check below catches a reordering before the wrong button is tapped.
    platform::View& tourRow = *dynamic_cast<platform::StackView&>(guideCard).arrangedSubviews().at(2);
    platform::Button& storm = buttonAt(tourRow, 3);
    ASSERT_EQ(storm.title(ControlState::Normal), "🌀 Storm 09");
    const std::string stormQuote =
        "“Study 09 Planetary Weather & Hurricane Lock: Running on a 45 W Mac in < 1 ms at $0.002/run, our S⁴ "
        "Hexagonal lattice conserves 0 g mass drift and 0 mJ enthalpy drift over 6 weeks, locking Category 4–5 rapid "
        "intensification 4 to 6 days ahead!”";
    // The second tap must give the same result as the first, so a tour button does not work as a
    // toggle. The scenario stays "quiet" because a tour changes the quote and not the reading.
    for (int tap = 0; tap < 2; ++tap) {
        platform::testing::tap(storm);
        EXPECT_EQ(Access::activeStudyTour(c()), "storm") << "tap " << tap;
        EXPECT_EQ(Access::speechBoxLabel(c()).text(), stormQuote) << "tap " << tap;
        EXPECT_EQ(Access::activeScenario(c()), "quiet") << "tap " << tap;
    }
    platform::testing::tap(*Access::scenarioButtons(c()).at("hurricane"));
    EXPECT_TRUE(Access::speechBoxLabel(c()).text().starts_with("“Study 09 Hurricane Rapid-Intensification"));
    // The render replaces the quote but leaves the tour key, so from here the key and the text in
    // the speech box no longer belong together.
    EXPECT_EQ(Access::activeStudyTour(c()), "storm");
}

TEST_F(AppScreen, LayoutFollowsTheConstraints) {
    launch({"--tab", "studio"});
    ASSERT_TRUE(platform::testing::waitForFrame(*window));
    const auto& tabs = Access::tabButtons(c());
    const double tabWidth = tabs.at("almanack")->frame().size.width;
    // Without this lower bound the equal-width check below would also pass if the tabs had all
    // collapsed to zero.
    EXPECT_GT(tabWidth, 50);
    for (const auto& [key, button] : tabs) {
        // The tolerance of 1.0, here and below, leaves room for sizes rounded to whole pixels.
        EXPECT_NEAR(button->frame().size.width, tabWidth, 1.0) << key;
        EXPECT_NEAR(button->frame().size.height, 32, 1.0) << key;
    }
    EXPECT_EQ(Access::headerBadge(c()).displayedLineCount(), 1);
    // The pane starts where the (hidden) scroll container does: right under the header.
    const platform::Rect header = c().view().subviews()[0]->frameInWindow();
    // Window coordinates are used because these views have different parents, and frames relative
    // to a parent could not be compared.
    const platform::Rect web = Access::webContainer(c())->frameInWindow();
    EXPECT_GT(header.size.height, 32);
    EXPECT_NEAR(web.origin.y, header.origin.y + header.size.height, 1.0);
    EXPECT_NEAR(web.size.width, window->frame().size.width, 1.0);
    EXPECT_NEAR(Access::webStudyBar(c()).frame().size.height, 28, 1.0);
    // The pane reaches the window's bottom, and the page fills it under the study bar.
    EXPECT_NEAR(web.origin.y + web.size.height, c().view().frame().size.height, 1.0);
    const platform::Rect page = Access::webView(c())->frameInWindow();
    // A gap of 4, the study bar's 28 and another gap of 4 put the page 36 below the top of the
    // pane: a pane at 100 has its page at 136.
    EXPECT_NEAR(page.origin.y, web.origin.y + 4 + 28 + 4, 1.0);
    EXPECT_NEAR(page.origin.y + page.size.height, web.origin.y + web.size.height, 1.0);

    // The native cards were hidden behind the web pane until now, so the tab is switched and a new
    // frame awaited before they are measured.
    Access::switchTab(c(), "almanack");
    ASSERT_TRUE(platform::testing::waitForFrame(*window));
    EXPECT_NEAR(Access::contentStack(c()).frame().size.width, Access::scrollContainer(c()).frame().size.width - 20,
                1.0);
    const auto cards = Access::cards(c());
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_GT(cards[i]->frameInWindow().origin.y, cards[i - 1]->frameInWindow().origin.y) << "card " << i;
    EXPECT_LE(Access::sealBadgeLabel(c()).displayedLineCount(), 2);
}

// Larger text while the window runs: the tabs stand two by two and the study
// tours three and two, so no title breaks inside a word and every text shows
// whole; back at 1x everything is where it was.
TEST_F(AppScreen, LargerTextSplitsButtonRowsWhileTheWindowRuns) {
    launch({});
    ASSERT_TRUE(platform::testing::waitForFrame(*window));
    auto& guideCard = dynamic_cast<platform::StackView&>(*Access::cards(c())[0]);
    // `auto` copies the list of buttons. That matters because the row regroups when the text
    // grows, and reading its arranged views later could give other containers.
    const auto tours = dynamic_cast<platform::StackView&>(*guideCard.arrangedSubviews().at(2)).arrangedSubviews();
    std::vector<std::pair<std::string, platform::View*>> buttons;
    for (const auto& [key, button] : Access::tabButtons(c())) buttons.emplace_back(key, button.get());
    for (std::size_t i = 0; i < tours.size(); ++i) buttons.emplace_back("tour " + std::to_string(i), tours[i].get());
    // Frames are keyed by name and taken in window coordinates, so a button can be compared with
    // itself even after it has moved into another row.
    auto frames = [&] {
        std::map<std::string, platform::Rect> result;
        for (const auto& [name, button] : buttons) result[name] = button->frameInWindow();
        return result;
    };
    const auto before = frames();
    // Restores the scale in its destructor, so a failed ASSERT, which returns from the test at
    // once, still leaves later tests at 1x.
    struct TextScale {
        explicit TextScale(double scale) { platform::testing::setTextScale(scale); }
        ~TextScale() { platform::testing::setTextScale(1); }
    };

    {
        const TextScale larger(2);
        ASSERT_TRUE(platform::testing::waitForFrame(*window));
        const auto f = frames();
        // Rows from the leading edge: {almanack, sensors} over {studio, hologram}; tours {0, 1, 2} over {3, 4}.
        for (const auto& [a, b] : {std::pair{"almanack", "sensors"}, {"studio", "hologram"}, {"tour 0", "tour 2"},
                                   {"tour 3", "tour 4"}})
            EXPECT_EQ(f.at(a).origin.y, f.at(b).origin.y) << a << " and " << b;
        for (const auto& [above, below] : {std::pair{"almanack", "studio"}, {"tour 0", "tour 3"}}) {
            EXPECT_EQ(f.at(above).origin.x, f.at(below).origin.x) << above << " over " << below;
            // Strictly greater, so the rows must have a gap and not just avoid overlapping: a
            // button at 100 with height 50 needs the one below it to start past 150.
            EXPECT_GT(f.at(below).origin.y, f.at(above).origin.y + f.at(above).size.height) << above << " over " << below;
        }
        // Compared with an empty list instead of calling empty(), so a failure prints the texts
        // that were cut.
        EXPECT_EQ(platform::testing::textsNotShownWhole(c().view()), std::vector<std::string>{});
        // Moved buttons keep their actions.
        platform::testing::tap(*Access::tabButtons(c()).at("hologram"));
        EXPECT_EQ(Access::activeTab(c()), "hologram");
        // The frames in `before` were taken on the almanack tab, so the screen goes back to it
        // before the final comparison.
        Access::switchTab(c(), "almanack");
    }
    ASSERT_TRUE(platform::testing::waitForFrame(*window));
    // Exact, without the tolerance used in the layout test: the same views at the same scale must
    // land on the same frames.
    EXPECT_EQ(frames(), before);
}

// The whole screen, web pane included, is one GTK widget per view.
TEST_F(AppScreen, EveryViewIsOneWidget) {
    launch({});
    ASSERT_TRUE(platform::testing::waitForFrame(*window));
    const auto count = platform::testing::countWidgets(c().view());
    // Guards the equality below, which two zero counts would also satisfy.
    EXPECT_GT(count.views, 50);
    EXPECT_EQ(count.widgets, count.views);
}

TEST_F(AppScreen, ReceiptWriteFailureStillPrintsTheLine) {
    launch({"--scenario", "seismic"});
    const std::string missingDir = tmpDir + "/missing/dir";
    // Set after launch(), so start-up wrote its own receipt normally and just the direct call
    // below meets the missing directory. This works because the directory is looked up at each
    // write and not remembered from start-up.
    setenv("TMPDIR", missingDir.c_str(), 1);
    ::testing::internal::CaptureStdout();
    Access::writeSelfTestReceipt(c());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              std::string("HALVANE_POCKET_CELL_IOS_SELFTEST_OK seal=") + seismicSeal + " tab=almanack scenario=seismic\n");
    // A failed write must not create the missing directories either.
    EXPECT_FALSE(std::filesystem::exists(missingDir));
}

TEST_F(AppScreen, StartRemovesTheTemporaryReceiptOfAStartKilledDuringItsWrite) {
    namespace fs = std::filesystem;
    // Both leftovers have the receipt's name plus a six-character ending, and both hold the same
    // cut-off JSON. Age is the one thing that can tell them apart.
    const fs::path stray = fs::path(tmpDir) / "halvane_pocket_cell_selftest.json.k1LLed";
    const fs::path writing = fs::path(tmpDir) / "halvane_pocket_cell_selftest.json.n0wRun";
    // The unnamed stream closes at the end of the statement, which flushes the text before the
    // file's time is set back. A later flush would make the file look new again.
    std::ofstream(stray) << "{\"ok\": tr";
    std::ofstream(writing) << "{\"ok\": tr";
    // One minute old counts as abandoned, while a file written just now counts as another start
    // still at work and must be left in place.
    fs::last_write_time(stray, fs::file_time_type::clock::now() - std::chrono::minutes(1));

    launch();
    EXPECT_FALSE(fs::exists(stray));
    EXPECT_TRUE(fs::exists(writing)) << "another start's write in progress was cut";
    EXPECT_NE(receiptText().find("\"ok\": true"), std::string::npos);
}

// Actions capture the controller weakly: dropping it frees it, and later taps do nothing.
TEST_F(AppScreen, ActionsDoNotKeepTheControllerAlive) {
    // This test does not go through launch(), so it sets the arguments itself. The program name
    // alone gives the default tab and scenario.
    platform::setProcessArguments({"halvane-pocket-cell"});
    // A controller of its own and not the fixture's, so this pointer is the sole strong reference
    // the test holds and reset() below can really free it.
    auto standalone = std::make_shared<HalvanePocketRootViewController>();
    ::testing::internal::CaptureStdout();
    // Asking for the view builds the screen and runs start-up, which prints the receipt line; the
    // capture keeps it out of the test output.
    standalone->view();
    ::testing::internal::GetCapturedStdout();

    // Shared pointers keep these buttons alive once the controller and its views are gone. With
    // the tour button added below there is one from each group: tabs, scenarios, study bar and
    // tours.
    std::vector<std::shared_ptr<platform::Button>> buttons{
        Access::tabButtons(*standalone).at("studio"), Access::scenarioButtons(*standalone).at("seismic"),
        std::dynamic_pointer_cast<platform::Button>(Access::webStudyBar(*standalone).arrangedSubviews().at(0))};
    auto& guideCard = dynamic_cast<platform::StackView&>(*Access::cards(*standalone)[0]);
    buttons.push_back(std::dynamic_pointer_cast<platform::Button>(
        dynamic_cast<platform::StackView&>(*guideCard.arrangedSubviews().at(2)).arrangedSubviews().at(0)));

    std::weak_ptr<HalvanePocketRootViewController> weak = standalone;
    standalone.reset();
    // The controller owns the buttons and the buttons own their actions, so a single action with a
    // strong reference would close a cycle and keep this from expiring.
    EXPECT_TRUE(weak.expired());
    for (const auto& button : buttons) {
        // A cast to the wrong type leaves a null pointer in the list, so each is checked before
        // use. The tap has no result to compare: it passes by returning without touching the freed
        // controller.
        ASSERT_TRUE(button);
        platform::testing::tap(*button);
    }
}

}  // namespace
