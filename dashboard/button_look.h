// SPDX-License-Identifier: Apache-2.0
#pragma once
// The looks of the dashboard's buttons. A tab or scenario button's selected or
// unselected look is three colours every restyle sets, in this order:
// background, title, border.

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

// The look the guide card's study-tour buttons and the web pane's study-bar
// buttons share: a dark fill in a rounded sky-blue hairline. Each group keeps
// its own title font and colour.
inline void applyStudyButtonLook(platform::Button& button, const platform::Font& titleFont,
                                 const platform::Color& titleColor) {
    if (platform::Label* titleLabel = button.titleLabel()) titleLabel->setFont(titleFont);
    button.setBackgroundColor(platform::Color::rgb(15, 23, 42, 1));
    button.setTitleColor(titleColor, platform::ControlState::Normal);
    button.layer().setCornerRadius(6);
    button.layer().setBorderWidth(1);
    button.layer().setBorderColor(platform::Color::rgb(56, 189, 248, 0.45));
}
