// SPDX-License-Identifier: Apache-2.0
// The receipt of a start: a JSON file in the temporary directory and one line
// on standard output. Failures are silent; a failed write still prints the line.

#include "app/halvane_pocket_root_view_controller.h"
#include "platform/application.h"
#include "platform/foundation.h"
#include "selftest/self_test_receipt.h"

void HalvanePocketRootViewController::writeSelfTestReceipt() {
    const std::optional<std::string> text = platform::prettySortedJson(
        selfTestReceipt(platform::bundleIdentifier(), activeTab, activeScenario, currentReading));
    if (!text) return;
    const std::string path = platform::appendingPathComponent(platform::temporaryDirectory(), selfTestReceiptFileName);
    // A start killed during its write leaves the write's temporary file behind.
    platform::removeStaleTemporaries(path);
    platform::writeStringAtomically(path, *text);
    platform::printLine(selfTestConsoleLine(activeTab, activeScenario, currentReading));
}
