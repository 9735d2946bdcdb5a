// SPDX-License-Identifier: Apache-2.0
#pragma once
// Implementation details shared by the platform's .cpp files; never included above platform/.
//
// Every view is exactly one GTK widget:
//   label  -> its GtkLabel;  button -> its GtkButton, the title's GtkLabel its child
//   plain  -> a widget of the platform's class whose layout manager solves the
//             constraints among its subviews (constraint.cpp)
//   stack  -> a widget of the platform's class whose layout manager lines the
//             arranged subviews up (stack_view.cpp)
//   scroll -> its GtkScrolledWindow; the scrolled content is laid out like a plain view
//   web    -> WebKit's widget once the page engine exists, a plain widget until then
// Background, border, corner radius and the focus ring are classes of one style sheet (view.cpp).

#include "platform/color.h"
#include "platform/view.h"

#include <gtk/gtk.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class ViewKind { Plain, Label, Button, Stack, Scroll, Web };
enum class LookPart { Background, Radius, Border, Ring };

struct Measure {
    int minimum = 0;
    int natural = 0;
};

// A new widget of the platform's class (CSS name "view", the generic accessible
// role: structure, never announced); a full reference, not floating.
GtkWidget* newViewWidget();

struct View::Impl {
    // Takes the widget's floating or full reference.
    Impl(ViewKind kind, GtkWidget* widget);
    virtual ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    ViewKind kind;
    View* owner = nullptr;
    View* superview = nullptr;
    std::vector<std::shared_ptr<View>> subviews;
    // Active constraints that name this view (as item or as a guide's owner):
    // the hierarchy keeps a constraint alive while it holds.
    std::vector<std::shared_ptr<Constraint>> constraints;
    std::optional<Color> background;
    // While set, the superview paints this colour over the view's widget, which
    // is still drawn underneath (a web view hides a page that must not be seen
    // without stopping WebKit's frames). Superviews of the platform's class only.
    std::optional<GdkRGBA> cover;

    GtkWidget* gtkWidget() const { return widget_; }
    // Where subviews' widgets are parented; also the coordinate space of their frames.
    virtual GtkWidget* subviewParent() const { return widget_; }
    // Called after a subview has been added or removed.
    virtual void subviewsChanged() {}
    // How the layout manager of a view of the platform's class measures and
    // places the subviews (in the coordinates of subviewParent()).
    virtual Measure measure(GtkOrientation, int) { return {}; }
    virtual void allocate(int, int) {}
    virtual void backgroundChanged() {}
    // The view or one around it has another tint.
    virtual void tintChanged() {}
    // Whether the view takes the height its content needs where no constraint
    // fixes it; a web or scroll view (or a plain view holding one) takes what is left.
    bool hasContentHeight() const;

    void queueResize() const { gtk_widget_queue_resize(widget_); }
    // The size a constant constraint on the view gives it along an axis (0 width, 1 height).
    std::optional<int> fixedSize(int axis) const;
    // Sets the style sheet's class for one part of the view's look on its widget.
    void updateLook(LookPart part);
    // Another widget stands for the view from now on, in the old one's place.
    void replaceWidget(GtkWidget* widget);
    // Has the layout manager of widget, which must be of the platform's class, lay this view's subviews out.
    void layOutSubviewsIn(GtkWidget* widget);

private:
    void adopt(GtkWidget* widget);

    GtkWidget* widget_ = nullptr;
    std::array<std::string, 4> lookClasses_;
};

// A view whose subviews are placed by the constraints among them and with it:
// a plain view, and a scroll view for its content (constraint.cpp).
struct ConstraintHost : View::Impl {
    using Impl::Impl;
    Measure measure(GtkOrientation orientation, int forSize) override;
    void allocate(int width, int height) override;

    // The active constraints solved here, found in the hierarchy as it is now.
    std::vector<const Constraint*> hosted() const;
};

// The view a widget stands for; null for any other widget.
View* viewOfWidget(GtkWidget* widget);
inline View* viewOf(const LayoutAnchor& anchor) { return &anchor.item().owningView(); }
void forEachInSubtree(View& view, const std::function<void(View&)>& visit);

// Measures a child, keeping for_size at or above the child's own minimum so
// GTK never sees a request below what the child said it needs.
Measure measureChild(GtkWidget* child, GtkOrientation orientation, int forSize);
// Places a widget that no layout rule covers at its natural size in the top-left corner.
void allocateLoose(GtkWidget* child);

Color systemTintColor();
GdkRGBA toRgba(const Color& color);

// Whether the desktop's text scaling (GtkSettings' gtk-xft-dpi over 96 dpi) is
// above 1. Then line limits and heights given for one size of text become
// minimums: the text is shown whole however large it is.
bool textGrows();
// A height the dashboard fixed for text: while text grows, the larger of it and
// what the content needs.
Measure grownHeight(GtkWidget* child, int fixedHeight, int width);

class Window;
// The GTK application while applicationMain() runs, else null.
GtkApplication* runningApplication();
GtkWindow* gtkWindowOf(const Window& window);
// Renders the window's content (its root view) to a texture; null with *error set on failure.
GdkTexture* renderWindowContent(const Window& window, std::string* error);
}  // namespace platform
