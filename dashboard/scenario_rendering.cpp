// SPDX-License-Identifier: Apache-2.0
// Rendering a scenario: state first, then every reading-dependent text, then
// the sensor rows rebuilt whole.

#include "app/halvane_pocket_root_view_controller.h"
#include "dashboard/button_look.h"
#include "dashboard/sensor_rows.h"

using platform::Color;

// Makes one scenario current. The key selects a reading from the kernel, and the button looks, the
// labels and the sensor rows are then all set from that key or that one reading, so they agree
// with each other. The stored key also outlives the call: switchTab uses it to choose the studio
// page. Nothing here loads a page into the web pane.
void HalvanePocketRootViewController::applyScenario(const std::string& scenario) {
    activeScenario = scenario;
    // The fixed default time makes a key give the same reading, and so the same seal, each time it
    // is applied.
    currentReading = PocketCellKernel::evaluateScenario(scenario, PocketCellKernel::defaultTauEpochMs);

    const ButtonLook selectedLook{Color::rgb(5, 150, 105, 0.85), Color::white(), Color::rgb(110, 231, 183, 0.95)};
    const ButtonLook unselectedLook{Color::rgb(15, 23, 42, 0.9), Color::rgb(203, 213, 225, 1),
                                    Color::rgb(51, 65, 85, 0.8)};
    // The match is on the requested key, not on the reading's own: an unknown key brings up the
    // quiet reading without selecting the quiet button.
    for (const auto& [key, button] : scenarioButtons)
        showSelection(*button, key == scenario, selectedLook, unselectedLook);

    const PocketSensorReading10& reading = currentReading;
    speechBoxLabel->setText("“" + std::string(reading.halvaneSpeech()) + "”");
    sealBadgeLabel->setText("SEALED_POCKET_CELL: " + std::string(reading.scenarioTag()) +
                            " · seal_fnv1a64=" + reading.sealFnv1a64Hex());
    s4LaneLabel->setText(reading.s4TupleString());
    c4LaneLabel->setText(reading.c4TupleString());
    wxCardBody->setText(reading.weatherSummary());
    airCardBody->setText(reading.airspaceSummary());
    spaceCardBody->setText(reading.spaceSummary());
    vaultCardBody->setText(reading.vaultSummary());

    // A copy: removing views while walking the stack's own list would skip some.
    const std::vector<std::shared_ptr<platform::View>> oldRows = sensorRowsStack->arrangedSubviews();
    for (const auto& row : oldRows) {
        // Two steps: the first ends the stack's layout of the row, the second takes it out of the
        // view tree. In UIKit's stack view the first alone leaves the view on screen.
        sensorRowsStack->removeArrangedSubview(*row);
        row->removeFromSuperview();
    }
    for (const std::string& text : sensorRowTexts(reading)) {
        auto row = platform::Label::create();
        row->setFont(platform::Font::monospacedSystemFont(9.5, platform::FontWeight::Medium));
        row->setTextColor(Color::rgb(226, 232, 240, 1));
        row->setNumberOfLines(1);
        row->setText(text);
        sensorRowsStack->addArrangedSubview(row);
    }
}
