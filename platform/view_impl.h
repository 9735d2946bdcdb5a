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

// How a layout manager of the platform's measures and places a widget's children.
class LayoutRules {
public:
    virtual ~LayoutRules() = default;
    virtual Measure measure(GtkWidget* widget, GtkOrientation orientation, int forSize) = 0;
    virtual void allocate(GtkWidget* widget, int width, int height) = 0;
};

// A new widget of the platform's class (CSS name "view", the generic accessible
// role: structure, never announced); a full reference, not floating.
GtkWidget* newViewWidget();
// A layout manager that follows rules (not owned; they outlive it).
GtkLayoutManager* newLayoutManager(LayoutRules* rules);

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
    // Active constraints that name this view (as item or as a guide's owner).
    std::vector<Constraint*> constraints;
    // Active constraints whose first item is this view; the hierarchy keeps them.
    std::vector<std::shared_ptr<Constraint>> ownedConstraints;
    // Constraints solved among this view's subviews (plain and scroll views only).
    std::vector<const Constraint*> hosted;
    bool hostsConstraints = false;
    std::optional<Color> background;
    // While set, the superview paints this colour over the view's widget, which
    // is still drawn underneath (a web view hides a page that must not be seen
    // without stopping WebKit's frames). Superviews of the platform's class only.
    std::optional<GdkRGBA> cover;
    // From constant width/height constraints: index 0 is width, 1 is height.
    std::array<std::optional<int>, 2> fixedSize;

    GtkWidget* gtkWidget() const { return widget_; }
    // Where subviews' widgets are parented; also the coordinate space of their frames.
    virtual GtkWidget* subviewParent() const { return widget_; }
    // Called after a subview has been added or removed.
    virtual void subviewsChanged() {}
    virtual void backgroundChanged() {}
    // The view or one around it has another tint.
    virtual void tintChanged() {}
    // Whether the view takes the height its content needs where no constraint
    // fixes it; a web or scroll view (or a plain view holding one) takes what is left.
    bool hasContentHeight() const;

    void queueResize() const { gtk_widget_queue_resize(widget_); }
    void recomputeFixedSize();
    // Sets the style sheet's class for one part of the view's look on its widget.
    void updateLook(LookPart part);
    // Another widget stands for the view from now on, in the old one's place.
    void replaceWidget(GtkWidget* widget);

private:
    GtkWidget* widget_;
    std::array<std::string, 4> lookClasses_;
};

// The view a widget stands for; null for any other widget.
View* viewOfWidget(GtkWidget* widget);
inline View* viewOf(const LayoutAnchor& anchor) { return &anchor.item().owningView(); }
void forEachInSubtree(View& view, const std::function<void(View&)>& visit);
// Re-resolves where the constraints of a moved subtree belong (constraint.cpp).
void refreshConstraints(View& root);
// The layout rules of a view whose subviews are placed by constraints (constraint.cpp).
std::unique_ptr<LayoutRules> makeConstraintRules(View::Impl& host);

// Measures a child, keeping for_size at or above the child's own minimum so
// GTK never sees a request below what the child said it needs.
Measure measureChild(GtkWidget* child, GtkOrientation orientation, int forSize);
// Places a widget that no layout rule covers at its natural size in the top-left corner.
void allocateLoose(GtkWidget* child);

Color systemTintColor();
GdkRGBA toRgba(const Color& color);

// The desktop's text scaling (GtkSettings' gtk-xft-dpi over 96 dpi), 1 where unset.
double textScale();
// Above 1, line limits and heights given for one size of text become minimums:
// the text is shown whole however large it is.
bool textGrows();
// A height the dashboard fixed for text: while text grows, the larger of it and
// what the content needs.
Measure grownHeight(GtkWidget* child, int fixedHeight, int width);

class Label;
// Centres a label's text (a button's title).
void centreLabelText(Label& label);

class Button;
// The GtkButton of a button view.
GtkWidget* gtkButtonOf(Button& button);

class Window;
// The GTK application while applicationMain() runs, else null.
GtkApplication* runningApplication();
GtkWindow* gtkWindowOf(const Window& window);
// Renders the window's content (its root view) to a texture; null with *error set on failure.
GdkTexture* renderWindowContent(const Window& window, std::string* error);
}  // namespace platform
