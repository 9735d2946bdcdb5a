// System buttons: a centred title label and actions run on touch-up-inside.

#include "platform/button.h"

#include "platform/view_impl.h"

#include <gtkmm/gestureclick.h>

namespace platform {

namespace {

// Space above and below the title, so a bare button has a tappable height.
constexpr int kVerticalPadding = 6;

struct ButtonImpl : View::Impl {
    ButtonImpl() : Impl(ViewKind::Button), titleLabel(Label::create()) {
        centreLabelText(*titleLabel);
        titleLabel->setFont(Font::systemFont(15, FontWeight::Regular));
        titleLabel->setTextColor(systemTintColor());
        gtk_widget_set_parent(titleLabel->impl().gtkWidget(), gtkWidget());
        click = Gtk::GestureClick::create();
        click->signal_released().connect(sigc::mem_fun(*this, &ButtonImpl::onReleased));
        widget->add_controller(click);
    }
    ~ButtonImpl() override {
        widget->remove_controller(click);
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
    Glib::RefPtr<Gtk::GestureClick> click;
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
}

std::string Button::title(ControlState) const { return buttonImpl(*this).title; }

void Button::setTitleColor(const Color& color, ControlState) {
    auto& impl = buttonImpl(*this);
    impl.titleColor = color;
    impl.titleLabel->setTextColor(color);
}

std::optional<Color> Button::titleColor(ControlState) const { return buttonImpl(*this).titleColor; }

Label* Button::titleLabel() const { return buttonImpl(*this).titleLabel.get(); }

void Button::addAction(Action action, ControlEvent) { buttonImpl(*this).actions.push_back(std::move(action)); }

GtkGesture* buttonClickGesture(Button& button) { return GTK_GESTURE(buttonImpl(button).click->gobj()); }

}  // namespace platform
