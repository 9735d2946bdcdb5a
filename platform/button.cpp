// SPDX-License-Identifier: Apache-2.0
// System buttons: a centred title label and actions run on touch-up-inside.
//
// A tap and Return or Space on the focused button both go through GTK's
// activate signal (gtk_widget_activate), so they run the same actions.

#include "platform/button.h"

#include "platform/view_impl.h"

#include <gtkmm/gestureclick.h>

namespace platform {

namespace {

// Space above and below the title, so a bare button has a tappable height.
constexpr int kVerticalPadding = 6;

// Every view shares one widget class; its activate signal is defined once,
// when the first button is made, and is what gtk_widget_activate() emits.
void ensureActivateSignal(GtkWidget* widget) {
    static const bool defined = [widget] {
        const guint signal = g_signal_new("activate", G_OBJECT_TYPE(widget),
                                          static_cast<GSignalFlags>(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION), 0,
                                          nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
        gtk_widget_class_set_activate_signal(GTK_WIDGET_GET_CLASS(widget), signal);
        return true;
    }();
    (void)defined;
}

// Return, Enter and Space activate the focused button, as they do a GtkButton.
GListModel* activationShortcuts() {
    static GListModel* model = [] {
        GListStore* store = g_list_store_new(GTK_TYPE_SHORTCUT);
        GtkShortcut* shortcut =
            gtk_shortcut_new(gtk_shortcut_trigger_parse_string("Return|ISO_Enter|KP_Enter|space|KP_Space"),
                             GTK_SHORTCUT_ACTION(g_object_ref(gtk_activate_action_get())));
        g_list_store_append(store, shortcut);
        g_object_unref(shortcut);
        return G_LIST_MODEL(store);
    }();
    return model;
}

struct ButtonImpl : View::Impl {
    ButtonImpl() : Impl(ViewKind::Button), titleLabel(Label::create()) {
        centreLabelText(*titleLabel);
        titleLabel->setFont(Font::systemFont(15, FontWeight::Regular));
        titleLabel->setTextColor(systemTintColor());
        // The button is named by its title; the label inside would say it twice.
        gtk_accessible_update_state(GTK_ACCESSIBLE(titleLabel->impl().gtkWidget()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                                    -1);
        gtk_widget_set_parent(titleLabel->impl().gtkWidget(), gtkWidget());

        GtkWidget* self = gtkWidget();
        gtk_widget_set_focusable(self, TRUE);
        ensureActivateSignal(self);
        activateHandler = g_signal_connect_swapped(self, "activate", G_CALLBACK(+[](ButtonImpl* impl) {
                                                       impl->runActions();
                                                   }),
                                                   this);
        // The focus ring follows the focus-visible state.
        focusHandler = g_signal_connect(self, "state-flags-changed",
                                        G_CALLBACK(+[](GtkWidget* widget, GtkStateFlags previous, gpointer) {
                                            constexpr int focusFlags =
                                                GTK_STATE_FLAG_FOCUSED | GTK_STATE_FLAG_FOCUS_VISIBLE;
                                            if ((gtk_widget_get_state_flags(widget) ^ previous) & focusFlags)
                                                gtk_widget_queue_draw(widget);
                                        }),
                                        nullptr);
        keys = GTK_EVENT_CONTROLLER(gtk_shortcut_controller_new_for_model(activationShortcuts()));
        gtk_widget_add_controller(self, keys);

        click = Gtk::GestureClick::create();
        click->signal_released().connect(sigc::mem_fun(*this, &ButtonImpl::onReleased));
        widget->add_controller(click);
    }
    ~ButtonImpl() override {
        widget->remove_controller(click);
        gtk_widget_remove_controller(gtkWidget(), keys);
        g_signal_handler_disconnect(gtkWidget(), activateHandler);
        g_signal_handler_disconnect(gtkWidget(), focusHandler);
        gtk_widget_unparent(titleLabel->impl().gtkWidget());
    }

    Measure measureContent(GtkOrientation orientation, int forSize) const override {
        if (orientation == GTK_ORIENTATION_VERTICAL) {
            Measure m = measureChild(titleLabel->impl().gtkWidget(), orientation, forSize);
            return {m.minimum + 2 * kVerticalPadding, m.natural + 2 * kVerticalPadding};
        }
        return measureChild(titleLabel->impl().gtkWidget(), orientation,
                            forSize < 0 ? -1 : std::max(0, forSize - 2 * kVerticalPadding));
    }

    void allocateContent(int width, int height) override {
        GtkWidget* title = titleLabel->impl().gtkWidget();
        Measure m = measureChild(title, GTK_ORIENTATION_VERTICAL, width);
        const int titleHeight = std::min(height, m.natural);
        GtkAllocation allocation{0, (height - titleHeight) / 2, width, titleHeight};
        gtk_widget_size_allocate(title, &allocation, -1);
        for (auto& subview : subviews) allocateLoose(subview->impl().gtkWidget());
    }

    // Touch-up-inside: the release must land on the button.
    void onReleased(int, double x, double y) {
        if (x < 0 || y < 0 || x > widget->get_width() || y > widget->get_height()) return;
        gtk_widget_activate(gtkWidget());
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
    std::string title;
    std::optional<Color> titleColor;
    std::vector<Action> actions;
    bool selected = false;
    Glib::RefPtr<Gtk::GestureClick> click;
    GtkEventController* keys = nullptr;
    gulong activateHandler = 0;
    gulong focusHandler = 0;
};

ButtonImpl& buttonImpl(const Button& button) { return static_cast<ButtonImpl&>(button.impl()); }

}  // namespace

std::shared_ptr<Button> Button::create(ButtonType) {
    return std::shared_ptr<Button>(new Button(std::make_unique<ButtonImpl>()));
}

void Button::setTitle(std::string_view title, ControlState) {
    auto& impl = buttonImpl(*this);
    impl.title = std::string(title);
    impl.titleLabel->setText(title);
    gtk_accessible_update_property(GTK_ACCESSIBLE(impl.gtkWidget()), GTK_ACCESSIBLE_PROPERTY_LABEL, impl.title.c_str(),
                                   -1);
}

std::string Button::title(ControlState) const { return buttonImpl(*this).title; }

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

GtkGesture* buttonClickGesture(Button& button) { return GTK_GESTURE(buttonImpl(button).click->gobj()); }

}  // namespace platform
