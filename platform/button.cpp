// SPDX-License-Identifier: Apache-2.0
// System buttons: the view's widget is a GtkButton whose child is the title
// label's GtkLabel; background, border and focus ring are the style sheet's.
//
// Activation by pointer, Return, Enter or Space, the focus and the AT-SPI click
// action are GtkButton's; its "clicked" is touch-up-inside.

#include "platform/button.h"

#include "platform/view_impl.h"

namespace platform {

namespace {

struct ButtonImpl : View::Impl {
    ButtonImpl() : Impl(ViewKind::Button, gtk_button_new()), titleLabel(Label::create()) {
        GtkWidget* title = titleLabel->impl().gtkWidget();
        gtk_label_set_xalign(GTK_LABEL(title), 0.5);
        gtk_label_set_justify(GTK_LABEL(title), GTK_JUSTIFY_CENTER);
        titleLabel->setFont(Font::systemFont(15, FontWeight::Regular));
        titleLabel->setTextColor(systemTintColor());
        // The button is named by its title; the label inside would say it twice.
        gtk_accessible_update_state(GTK_ACCESSIBLE(title), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        // The space around the title is the label's, inside the button's frame.
        gtk_widget_set_margin_top(title, 6);
        gtk_widget_set_margin_bottom(title, 6);
        gtk_button_set_child(button(), title);
        // A tap leaves the keyboard focus where it was, as a phone's tap does.
        gtk_widget_set_focus_on_click(gtkWidget(), FALSE);
        g_signal_connect_swapped(gtkWidget(), "clicked", G_CALLBACK(+[](ButtonImpl* impl) { impl->runActions(); }),
                                 this);
    }
    ~ButtonImpl() override {
        g_signal_handlers_disconnect_by_data(gtkWidget(), this);
        gtk_button_set_child(button(), nullptr);
    }

    GtkButton* button() const { return GTK_BUTTON(gtkWidget()); }
    // The focus ring takes the tint in force where the button is. Every move
    // of a view above asks again, mostly for the same tint.
    void tintChanged() override {
        const Color tint = owner->tintColor();
        if (tint == ringTint) return;
        ringTint = tint;
        updateLook(LookPart::Ring);
    }

    void runActions() {
        std::shared_ptr<View> keepAlive = owner->weak_from_this().lock();
        if (!keepAlive) return;
        // A copy, so an action may add actions without disturbing this tap.
        const std::vector<Action> toRun = actions;
        for (const Action& action : toRun)
            if (action) action();
    }

    std::shared_ptr<Label> titleLabel;
    std::optional<Color> titleColor;
    std::optional<Color> ringTint;
    std::vector<Action> actions;
    bool selected = false;
};

ButtonImpl& buttonImpl(const Button& button) { return static_cast<ButtonImpl&>(button.impl()); }

}  // namespace

std::shared_ptr<Button> Button::create(ButtonType) {
    auto button = std::shared_ptr<Button>(new Button(std::make_unique<ButtonImpl>()));
    button->impl().tintChanged();
    return button;
}

void Button::setTitle(std::string_view title, ControlState) {
    auto& impl = buttonImpl(*this);
    impl.titleLabel->setText(title);
    gtk_accessible_update_property(GTK_ACCESSIBLE(impl.gtkWidget()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   impl.titleLabel->text().c_str(), -1);
}

std::string Button::title(ControlState) const { return buttonImpl(*this).titleLabel->text(); }

void Button::setTitleColor(const Color& color, ControlState) {
    auto& impl = buttonImpl(*this);
    impl.titleColor = color;
    impl.titleLabel->setTextColor(color);
}

std::optional<Color> Button::titleColor(ControlState) const { return buttonImpl(*this).titleColor; }

Label* Button::titleLabel() const { return buttonImpl(*this).titleLabel.get(); }

void Button::setSelected(bool selected) {
    auto& impl = buttonImpl(*this);
    impl.selected = selected;
    gtk_accessible_update_state(GTK_ACCESSIBLE(impl.gtkWidget()), GTK_ACCESSIBLE_STATE_PRESSED,
                                selected ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
}

bool Button::isSelected() const { return buttonImpl(*this).selected; }

void Button::addAction(Action action, ControlEvent) { buttonImpl(*this).actions.push_back(std::move(action)); }

}  // namespace platform
