// SPDX-License-Identifier: Apache-2.0
#pragma once
// The one door tests have into the controller's private state and operations.

#include "app/halvane_pocket_root_view_controller.h"

// Forwards calls to the controller and hands out its members, so a test can act on the screen and
// then look at the result. It holds no state: apart from cards(), the getters return references
// into the live controller, so a later action shows through them and a test comparing before with
// after must copy the value first. A getter that dereferences a view pointer needs that view to
// have been built already.
struct HalvanePocketRootViewControllerTestAccess {
    using Controller = HalvanePocketRootViewController;

    static void setupChrome(Controller& c) { c.setupChrome(); }
    static void applyScenario(Controller& c, const std::string& key) { c.applyScenario(key); }
    static void switchTab(Controller& c, const std::string& key) { c.switchTab(key); }
    static void writeSelfTestReceipt(Controller& c) { c.writeSelfTestReceipt(); }

    static const std::string& activeTab(const Controller& c) { return c.activeTab; }
    static const std::string& activeScenario(const Controller& c) { return c.activeScenario; }
    static const std::string& activeStudyTour(const Controller& c) { return c.activeStudyTour; }
    static const PocketSensorReading10& currentReading(const Controller& c) { return c.currentReading; }
    static platform::LocationManager& locationManager(Controller& c) { return c.locationManager; }

    // A std::map iterates in key order, which need not be the order on screen. Look buttons up
    // with at(), which throws on an unknown key; operator[] does not compile on a const map.
    static const std::map<std::string, std::shared_ptr<platform::Button>>& tabButtons(const Controller& c) {
        return c.tabButtons;
    }
    static const std::map<std::string, std::shared_ptr<platform::Button>>& scenarioButtons(const Controller& c) {
        return c.scenarioButtons;
    }
    // A const controller still yields a mutable view, because the constness of a pointer member
    // does not extend to what it points to.
    static platform::ScrollView& scrollContainer(const Controller& c) { return *c.scrollContainer; }
    static platform::StackView& contentStack(const Controller& c) { return *c.contentStack; }
    // Hands out the pointer itself, so a test can compare it with null.
    static const std::shared_ptr<platform::View>& webContainer(const Controller& c) { return c.webContainer; }
    static const std::shared_ptr<platform::WebView>& webView(const Controller& c) { return c.webView; }
    static platform::StackView& webStudyBar(const Controller& c) { return *c.webStudyBar; }
    static platform::StackView& sensorRowsStack(const Controller& c) { return *c.sensorRowsStack; }
    static platform::Label& headerBadge(const Controller& c) { return *c.headerBadge; }
    static platform::Label& speechBoxLabel(const Controller& c) { return *c.speechBoxLabel; }
    static platform::Label& sealBadgeLabel(const Controller& c) { return *c.sealBadgeLabel; }
    static platform::Label& s4LaneLabel(const Controller& c) { return *c.s4LaneLabel; }
    static platform::Label& c4LaneLabel(const Controller& c) { return *c.c4LaneLabel; }
    static platform::Label& wxCardBody(const Controller& c) { return *c.wxCardBody; }
    static platform::Label& vaultCardBody(const Controller& c) { return *c.vaultCardBody; }

    // The cards in content order: guide, tuple, almanac, sensor.
    static std::array<std::shared_ptr<platform::View>, 4> cards(const Controller& c) {
        // Copies the pointers: the array keeps these cards alive, and does not follow a member
        // that is later pointed elsewhere.
        return {c.guideCardView, c.tupleCardView, c.almCardView, c.sensorCardView};
    }
};
