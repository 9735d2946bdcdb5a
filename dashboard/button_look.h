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
