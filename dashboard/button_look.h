// SPDX-License-Identifier: Apache-2.0
#pragma once
// The selected or unselected look of a tab or scenario button: the three
// colours every restyle sets, in this order: background, title, border.

#include "platform/button.h"

struct ButtonLook {
    platform::Color background;
    platform::Color title;
    platform::Color border;
};

inline void applyButtonLook(platform::Button& button, const ButtonLook& look) {
    button.setBackgroundColor(look.background);
    button.setTitleColor(look.title, platform::ControlState::Normal);
    button.layer().setBorderColor(look.border);
}

// The chosen button of a group gets the selected look, and assistive
// technology hears which one it is.
inline void showSelection(platform::Button& button, bool selected, const ButtonLook& selectedLook,
                          const ButtonLook& unselectedLook) {
    applyButtonLook(button, selected ? selectedLook : unselectedLook);
    button.setSelected(selected);
}
