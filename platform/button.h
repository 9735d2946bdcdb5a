// SPDX-License-Identifier: Apache-2.0
#pragma once
// A tappable button with a title and actions.

#include "platform/label.h"

#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class ButtonType { System };
enum class ControlState { Normal };
enum class ControlEvent { TouchUpInside };

// Runs on the main thread. Actions that outlive their owner must hold it weakly.
using Action = std::function<void()>;

class Button : public View {
public:
    static std::shared_ptr<Button> create(ButtonType type);

    void setTitle(std::string_view title, ControlState state);
    std::string title(ControlState state) const;

    void setTitleColor(const Color& color, ControlState state);
    std::optional<Color> titleColor(ControlState state) const;

    // The label that shows the title; null when the button has none.
    Label* titleLabel() const;

    // Whether the button shows the chosen one of a group (a tab, a mode). The
    // caller draws the look; this tells assistive technology (as pressed).
    void setSelected(bool selected);
    bool isSelected() const;

    // Every action registered for the event runs at every tap, in order,
    // and at Return or Space while the button has the keyboard focus.
    void addAction(Action action, ControlEvent event);

protected:
    using View::View;
};

}  // namespace platform
