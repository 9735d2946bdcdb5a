// SPDX-License-Identifier: Apache-2.0
// Showing one tab: the native cards, or the web pane with its page.

#include "app/halvane_pocket_root_view_controller.h"
#include "dashboard/button_look.h"
#include "dashboard/dashboard_tables.h"
#include "web/web_paths.h"

using platform::Color;

void HalvanePocketRootViewController::switchTab(const std::string& tab) {
    activeTab = tab;

    const ButtonLook selectedLook{Color::rgb(2, 132, 199, 0.85), Color::white(), Color::rgb(253, 224, 71, 0.9)};
    const ButtonLook unselectedLook{Color::rgb(15, 23, 42, 0.9), Color::rgb(148, 163, 184, 1),
                                    Color::rgb(51, 65, 85, 0.8)};
    for (const auto& [key, button] : tabButtons)
        showSelection(*button, key == tab, selectedLook, unselectedLook);

    // Every switch to a web tab loads its page again; cards and scroll offset stay as they were.
    const auto showPage = [this](const std::string& path) {
        scrollContainer->setHidden(true);
        webContainer->setHidden(false);
        loadWebPath(path);
    };
    const Dashboard::TabPane pane = Dashboard::tabPane(tab);
    switch (pane) {
    case Dashboard::TabPane::StudioPage:
        return showPage(studioPagePath(activeScenario));
    case Dashboard::TabPane::HologramPage:
        return showPage(std::string(hologramPagePath));
    case Dashboard::TabPane::AllCards:
    case Dashboard::TabPane::SensorCards:
        break;
    }

    webContainer->setHidden(true);
    scrollContainer->setHidden(false);
    const bool showBriefing = pane != Dashboard::TabPane::SensorCards;
    for (const auto& card : {guideCardView, almCardView})
        if (card) card->setHidden(!showBriefing);
    for (const auto& card : {tupleCardView, sensorCardView})
        if (card) card->setHidden(false);
    scrollContainer->setContentOffset({0, 0}, false);
}
