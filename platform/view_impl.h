// SPDX-License-Identifier: Apache-2.0
#pragma once
// Implementation details shared by the platform's .cpp files; never included above platform/.
//
// Every View is one ViewWidget. What sits inside it depends on the kind:
//   plain   -> a ConstraintHost (GtkConstraintLayout) holding the subviews' widgets
//   stack   -> the subviews' widgets directly, laid out by the stack code
//   scroll  -> a Gtk::ScrolledWindow around a ScrollContent holding the subviews
//   label   -> a Gtk::Label; button -> its title label's widget; web -> a WebKitWebView
// ViewWidget measures and allocates through View::Impl's virtual functions, so
// fixed sizes from constant width/height constraints apply to every kind alike.

#include "platform/color.h"
#include "platform/view.h"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class ViewKind { Plain, Label, Button, Stack, Scroll, Web };

struct Measure {
    int minimum = 0;
    int natural = 0;
};

class ViewWidget : public Gtk::Widget {
public:
    explicit ViewWidget(View::Impl& impl);
    View::Impl& impl() const { return *impl_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    View::Impl* impl_;
};

struct View::Impl {
    explicit Impl(ViewKind kind);
    virtual ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    ViewKind kind;
    View* owner = nullptr;
    View* superview = nullptr;
    std::vector<std::shared_ptr<View>> subviews;
    std::unique_ptr<ViewWidget> widget;
    // Active constraints that name this view (as item or as a guide's owner).
    std::vector<Constraint*> constraints;
    // Active constraints whose first item is this view; the hierarchy keeps them.
    std::vector<std::shared_ptr<Constraint>> ownedConstraints;
    std::optional<Color> background;
    bool translatesAutoresizing = true;
    bool hidden = false;
    // From constant width/height constraints: index 0 is width, 1 is height.
    std::array<std::optional<int>, 2> fixedSize;

    GtkWidget* gtkWidget() const;
    // The widget that stands for the view to assistive technology: GTK's own
    // label or button inside it, else the view's widget.
    virtual GtkWidget* accessibleWidget() const { return gtkWidget(); }
    // Where subviews' widgets are parented; also the coordinate space of their frames.
    virtual GtkWidget* subviewParent() const;
    // Size of the content, fixed sizes not yet applied.
    virtual Measure measureContent(GtkOrientation orientation, int forSize) const;
    virtual void allocateContent(int width, int height);
    virtual GtkSizeRequestMode requestMode() const { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
    // Called after a subview has been added or removed.
    virtual void subviewsChanged() {}
    virtual void backgroundChanged() {}
    // Scroll views turn constraints to their own edges into content pins.
    virtual void pinsChanged() {}
    // Drawn above the background and below the subviews (a label's text).
    virtual void snapshotContent(GtkSnapshot*, int /*width*/, int /*height*/) {}

    void queueResize() const;
    void queueDraw() const;
    void recomputeFixedSize();
};

// Measures a child, clamping for_size to the child's own minimum so GTK never
// sees a request below what the child said it needs.
Measure measureChild(GtkWidget* child, GtkOrientation orientation, int forSize);
// Places widgets that no layout rule covers at their natural size in the top-left corner.
void allocateLoose(GtkWidget* child);

// Gives a widget that only holds others the generic role, so assistive
// technology neither announces it nor names it after its type.
void markStructural(GtkWidget* widget);

// The class of every GTK widget the platform styles with its own style sheet.
inline constexpr const char* kPlatformCssClass = "hpc";
// Installs the platform's style sheet on the default display, once.
void installPlatformStyle();

Color systemTintColor();
GdkRGBA toRgba(const Color& color);

}  // namespace platform

namespace platform {
class Label;
// Centres a label's text (a button's title).
void centreLabelText(Label& label);
}  // namespace platform

namespace platform {
class Button;
// The GtkButton inside a button view.
GtkWidget* gtkButtonOf(Button& button);
}  // namespace platform

namespace platform {
class Window;
// The GTK application while applicationMain() runs, else null.
GtkApplication* runningApplication();
GtkWindow* gtkWindowOf(const Window& window);
// Renders the window's content (its root view) to a texture; null with *error set on failure.
GdkTexture* renderWindowContent(const Window& window, std::string* error);
}  // namespace platform
