// SPDX-License-Identifier: Apache-2.0
#pragma once
// HalvanePocketRootViewController: the one screen of the app. It owns the
// screen's state and views, reads the launch arguments, and on view loading
// builds the dashboard, renders the start scenario and tab, and leaves the
// self-test receipt.
//
// One class, defined in the folders of the subsystems its operations belong
// to: construction, start-up and launch arguments in app/; header, cards,
// rendering and tab switching in dashboard/; the web pane and the bridge in
// web/; the receipt in selftest/. Every operation but the platform's entry
// points is private; tests reach them through the one friend below.

#include "kernel/pocket_cell_kernel.h"
#include "platform/button.h"
#include "platform/label.h"
#include "platform/loopback_service.h"
#include "platform/motion.h"
#include "platform/scroll_view.h"
#include "platform/stack_view.h"
#include "platform/view_controller.h"
#include "platform/web_view.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

struct HalvanePocketRootViewControllerTestAccess;

class HalvanePocketRootViewController : public platform::ViewController,
                                        public platform::NavigationDelegate,
                                        public platform::LocationManagerDelegate {
public:
    // Evaluates the kernel once, for "quiet"; builds no view.
    HalvanePocketRootViewController();
    ~HalvanePocketRootViewController() override;

    // Hands the current reading to the page that just finished loading.
    void webViewDidFinish(platform::WebView& webView, const platform::Navigation& navigation) override;

protected:
    // The start-up sequence; runs once, when the platform loads the root view.
    void viewDidLoad() override;

private:
    friend struct HalvanePocketRootViewControllerTestAccess;

    // Header, tabs and scroll container; ends with buildNativeCards().
    void setupChrome();
    void buildNativeCards();
    std::shared_ptr<platform::StackView> makeCard(const platform::Color& borderColor);
    std::shared_ptr<platform::View> makeDomainRow(std::string_view title,
                                                  const std::shared_ptr<platform::Label>& bodyLabel,
                                                  const platform::Color& color);
    // One helper per kind of button: creates, styles and wires it.
    std::shared_ptr<platform::Button> makeTabButton(const std::string& tab, std::string_view title);
    std::shared_ptr<platform::Button> makeStudyTourButton(const std::string& tour, std::string_view title,
                                                          std::string_view quote);
    std::shared_ptr<platform::Button> makeScenarioButton(const std::string& scenario, std::string_view title);
    std::shared_ptr<platform::Button> makeStudyButton(const std::string& study, std::string_view title);

    // The hidden web pane: study bar and web view.
    void setupWebView();
    void applyScenario(const std::string& scenario);
    void switchTab(const std::string& tab);
    void writeSelfTestReceipt();
    // Loads a page path from the loopback studio server, first probing whether
    // the server serves; the second form says how much is checked first (a
    // study-bar tap trusts the server its tab's load found).
    void loadWebPath(const std::string& path);
    void loadWebPath(const std::string& path, platform::LoopbackServiceLauncher::Check serverCheck);

    // Button actions hold the controller weakly, so a tap after it is gone does nothing.
    std::weak_ptr<HalvanePocketRootViewController> weakSelf() {
        return std::static_pointer_cast<HalvanePocketRootViewController>(shared_from_this());
    }

    // The thirty stored properties, in their fixed order.
    platform::MotionManager motionManager;
    platform::Altimeter altimeter;
    platform::LocationManager locationManager;
    std::string activeTab = "almanack";
    std::string activeScenario = "quiet";
    std::string activeStudyTour = "study65";
    PocketSensorReading10 currentReading = PocketCellKernel::evaluateScenario("quiet");
    std::shared_ptr<platform::Label> headerBadge = platform::Label::create();
    std::shared_ptr<platform::Label> headerTitle = platform::Label::create();
    std::shared_ptr<platform::StackView> tabStack = platform::StackView::create();
    std::map<std::string, std::shared_ptr<platform::Button>> tabButtons;
    std::shared_ptr<platform::ScrollView> scrollContainer = platform::ScrollView::create();
    std::shared_ptr<platform::StackView> contentStack = platform::StackView::create();
    std::shared_ptr<platform::View> webContainer;
    std::shared_ptr<platform::WebView> webView;
    std::shared_ptr<platform::StackView> webStudyBar = platform::StackView::create();
    std::shared_ptr<platform::Label> speechBoxLabel = platform::Label::create();
    std::shared_ptr<platform::Label> sealBadgeLabel = platform::Label::create();
    std::shared_ptr<platform::Label> s4LaneLabel = platform::Label::create();
    std::shared_ptr<platform::Label> c4LaneLabel = platform::Label::create();
    std::shared_ptr<platform::Label> wxCardBody = platform::Label::create();
    std::shared_ptr<platform::Label> airCardBody = platform::Label::create();
    std::shared_ptr<platform::Label> spaceCardBody = platform::Label::create();
    std::shared_ptr<platform::Label> vaultCardBody = platform::Label::create();
    std::shared_ptr<platform::View> guideCardView;
    std::shared_ptr<platform::View> tupleCardView;
    std::shared_ptr<platform::View> almCardView;
    std::shared_ptr<platform::View> sensorCardView;
    std::shared_ptr<platform::StackView> sensorRowsStack = platform::StackView::create();
    std::map<std::string, std::shared_ptr<platform::Button>> scenarioButtons;
};
