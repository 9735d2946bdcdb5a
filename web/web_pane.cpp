// SPDX-License-Identifier: Apache-2.0
// The web studio pane: hidden at start, shown by the web tabs. Pages come from
// the loopback server; each finished load gets the current reading.

#include "app/halvane_pocket_root_view_controller.h"
#include "dashboard/button_look.h"
#include "dashboard/dashboard_tables.h"
#include "web/native_tuple_script.h"
#include "web/studio_service.h"
#include "web/web_paths.h"

#include <chrono>

using platform::Color;

namespace {

constexpr std::chrono::seconds pageLoadTimeout{60};

using ServerCheck = platform::LoopbackServiceLauncher::Check;

}  // namespace

void HalvanePocketRootViewController::setupWebView() {
    platform::View& root = view();
    platform::LayoutGuide& safeArea = root.safeAreaLayoutGuide();

    auto container = platform::View::create();
    container->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->setBackgroundColor(Color::rgb(4, 9, 20, 1));
    container->setHidden(true);
    root.addSubview(container);

    webStudyBar->setTranslatesAutoresizingMaskIntoConstraints(false);
    webStudyBar->setAxis(platform::LayoutAxis::Horizontal);
    webStudyBar->setDistribution(platform::StackDistribution::FillEqually);
    webStudyBar->setSpacing(4);
    container->addSubview(webStudyBar);
    for (const Dashboard::StudyBarRow& row : Dashboard::studyBarTable) webStudyBar->addArrangedSubview(makeStudyButton(std::string(row.key), row.title));

    // The pane shows the studio's pages only; a link out of them opens in the browser.
    auto web = platform::WebView::create(
        {}, {.allowsInlineMediaPlayback = true, .allowedOrigins = {std::string(loopbackBase), studioLocalhostOrigin}});
    web->setTranslatesAutoresizingMaskIntoConstraints(false);
    web->setNavigationDelegate(std::weak_ptr<platform::NavigationDelegate>(weakSelf()));
    web->setOpaque(false);
    web->setBackgroundColor(Color::rgb(4, 9, 20, 1));
    container->addSubview(web);
    // A failed load may mean a hung studio server; a reload after the web
    // process ended takes the pane's own load path, which restarts a dead one.
    web->setLoadFailureHandler([] { studioServerLauncher().loadFailed(); });
    web->setRecoveryHandler([weakWeb = std::weak_ptr<platform::WebView>(web)](const platform::URLRequest& request) {
        loadFromStudioServer(weakWeb, request, ServerCheck::Recheck);
    });

    platform::activateConstraints({
        container->topAnchor().constraintEqualTo(scrollContainer->topAnchor()),
        container->leadingAnchor().constraintEqualTo(root.leadingAnchor()),
        container->trailingAnchor().constraintEqualTo(root.trailingAnchor()),
        container->bottomAnchor().constraintEqualTo(safeArea.bottomAnchor()),
        webStudyBar->topAnchor().constraintEqualTo(container->topAnchor(), 4),
        webStudyBar->leadingAnchor().constraintEqualTo(container->leadingAnchor(), 8),
        webStudyBar->trailingAnchor().constraintEqualTo(container->trailingAnchor(), -8),
        webStudyBar->heightAnchor().constraintEqualToConstant(28),
        web->topAnchor().constraintEqualTo(webStudyBar->bottomAnchor(), 4),
        web->leadingAnchor().constraintEqualTo(container->leadingAnchor()),
        web->trailingAnchor().constraintEqualTo(container->trailingAnchor()),
        web->bottomAnchor().constraintEqualTo(container->bottomAnchor()),
    });

    webContainer = container;
    webView = web;
}

std::shared_ptr<platform::Button> HalvanePocketRootViewController::makeStudyButton(const std::string& study,
                                                                                   std::string_view title) {
    auto button = platform::Button::create(platform::ButtonType::System);
    button->setTitle(title, platform::ControlState::Normal);
    applyStudyButtonLook(*button, platform::Font::systemFont(10.5, platform::FontWeight::Bold),
                         Color::rgb(125, 211, 252, 1));
    // Loads a page and nothing else: tab, scenario and pane visibility stay as they are.
    // A move within the pane trusts the server the tab's own load found.
    button->addAction(
        [weak = weakSelf(), study] {
            if (auto self = weak.lock()) self->loadWebPath(studyPagePath(study), ServerCheck::Trust);
        },
        platform::ControlEvent::TouchUpInside);
    return button;
}

void HalvanePocketRootViewController::loadWebPath(const std::string& path) { loadWebPath(path, ServerCheck::Probe); }

void HalvanePocketRootViewController::loadWebPath(const std::string& path, ServerCheck serverCheck) {
    // An address the parser rejects loads nothing, silently.
    std::optional<platform::URL> url = platform::URL::fromString(std::string(loopbackBase) + path);
    if (!url) return;
    platform::URLRequest request(*url, platform::URLRequestCachePolicy::UseProtocolCachePolicy, pageLoadTimeout);
    // A serving server gets the load at once; otherwise the app starts its own
    // and the load waits for it on the main loop, never blocking the screen.
    loadFromStudioServer(webView, request, serverCheck);
}

void HalvanePocketRootViewController::webViewDidFinish(platform::WebView& finishedWebView,
                                                       const platform::Navigation&) {
    // The reading of the latest render, not the one current when the load began.
    finishedWebView.evaluateJavaScript(nativeTupleScript(currentReading));
}
