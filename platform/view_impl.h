// SPDX-License-Identifier: Apache-2.0
#pragma once
// Implementation details shared by the platform's .cpp files; never included above platform/.
//
// Every view is one platform widget (newPlatformWidget, widget.cpp) whose hooks are its
// View::Impl. What sits inside it depends on the kind:
//   plain   -> a constraint host holding the subviews' widgets
//   stack   -> a GtkBox holding the arranged subviews' widgets
//   scroll  -> a GtkScrolledWindow around a constraint host holding the subviews
//   label   -> a GtkLabel; button -> a GtkButton holding its title label's widget;
//   web     -> a WebKitWebView
// The view's widget draws the background, border and focus ring, and applies
// fixed sizes from constant width/height constraints to every kind alike.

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

struct Measure {
    int minimum = 0;
    int natural = 0;
};

// What the platform's own widget class does in place of GTK's defaults:
// measuring, allocation and drawing. Every view's widget has hooks (its
// View::Impl); a widget made without them behaves as a plain GtkWidget, laid
// out by its layout manager.
class WidgetHooks {
public:
    virtual ~WidgetHooks() = default;
    virtual GtkSizeRequestMode requestMode() const { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
    virtual Measure measure(GtkOrientation orientation, int forSize) const = 0;
    virtual void allocate(int width, int height) = 0;
    // By default the children, in order.
    virtual void snapshot(GtkWidget* widget, GtkSnapshot* snapshot);
};

// A new widget of the platform's class (a full reference, not floating);
// hooks may be null. CSS name "view"; the class names the kind.
GtkWidget* newPlatformWidget(WidgetHooks* hooks, const char* cssClass);
// The hooks of a platform widget; null for any other widget or after detaching.
WidgetHooks* hooksOf(GtkWidget* widget);
void detachHooks(GtkWidget* widget);

class ConstraintHost;

struct View::Impl : WidgetHooks {
    explicit Impl(ViewKind kind);
    virtual ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    ViewKind kind;
    View* owner = nullptr;
    View* superview = nullptr;
    std::vector<std::shared_ptr<View>> subviews;
    GtkWidget* widget;
    // Active constraints that name this view (as item or as a guide's owner).
    std::vector<Constraint*> constraints;
    // Active constraints whose first item is this view; the hierarchy keeps them.
    std::vector<std::shared_ptr<Constraint>> ownedConstraints;
    std::optional<Color> background;
    // From constant width/height constraints: index 0 is width, 1 is height.
    std::array<std::optional<int>, 2> fixedSize;
    // Where the subviews' constraints are solved: set by plain and scroll views.
    ConstraintHost* constraintHost = nullptr;

    GtkWidget* gtkWidget() const;
    // The widget that stands for the view to assistive technology: GTK's own
    // label or button inside it, else the view's widget.
    virtual GtkWidget* accessibleWidget() const { return gtkWidget(); }
    // Where subviews' widgets are parented; also the coordinate space of their frames.
    virtual GtkWidget* subviewParent() const;
    virtual GtkSizeRequestMode contentRequestMode() const { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
    // Size of the content, fixed sizes not yet applied.
    virtual Measure measureContent(GtkOrientation orientation, int forSize) const;
    virtual void allocateContent(int width, int height);
    // Whether the content needs another height than `height` at this width.
    virtual bool heightChangesAt(int width, int height) const;
    // Fixed sizes first, then the content. GtkConstraintLayout measures a child's
    // height only at the child's minimum width, so a view whose superview solves
    // constraints measures as constant size: its height is the one for the width
    // it was last given, and a new width has it measured again before the frame
    // is painted.
    GtkSizeRequestMode requestMode() const final;
    Measure measure(GtkOrientation orientation, int forSize) const final;
    void allocate(int width, int height) final;
    void snapshot(GtkWidget* widget, GtkSnapshot* snapshot) final;
    // Called after a subview has been added or removed.
    virtual void subviewsChanged() {}
    virtual void backgroundChanged() {}

    void queueResize() const;
    void queueDraw() const;
    void recomputeFixedSize();
    bool placedByConstraints() const;

    // The width last allocated, and the one the last height measure assumed
    // (-1 when none did) while the superview solves constraints.
    std::optional<int> allocatedWidth;
    mutable int measuredForWidth = -1;
    mutable int measuredHeight = 0;
};

// One GtkConstraint to (re)create in a host's layout; a null widget is the host.
struct HostedConstraint {
    GtkWidget* target;
    GtkConstraintAttribute targetAttribute;
    GtkWidget* source;
    GtkConstraintAttribute sourceAttribute;
    double constant;
};

// A widget whose GtkConstraintLayout places a view's subviews by the constraints
// among them and to the host's own edges (constraint.cpp). GtkConstraintLayout
// weighs its children's sizes only while measuring; when it allocates, a height
// no constraint fixes is whatever its solver last held. So each subview with
// content of its own keeps the height that content needs, below the views' own
// constraints, as content hugging does on the phone; a view with no content
// height (a web or scroll view, or a plain view holding one) takes what is left.
class ConstraintHost {
public:
    explicit ConstraintHost(View::Impl& view);
    ~ConstraintHost();
    ConstraintHost(const ConstraintHost&) = delete;
    ConstraintHost& operator=(const ConstraintHost&) = delete;

    GtkWidget* widget() const { return host_; }
    void add(const Constraint* key, const HostedConstraint& constraint);
    void remove(const Constraint* key);
    void subviewsChanged();

    // As tall as the constraints demand, and as wide as it is made. GTK measures
    // and allocates a widget with a layout manager through the manager alone, so
    // the widget that holds the host calls these.
    Measure measure(GtkOrientation orientation, int forSize) const;
    void allocate(int width, int height);

    // Changes inside activateConstraints() or a hierarchy change reach each
    // layout once, when the outermost batch ends.
    struct Batch {
        Batch();
        ~Batch();
    };

private:
    struct ContentHeight {
        GtkWidget* child;
        int height;
        bool operator==(const ContentHeight&) const = default;
    };
    void updateContentHeights() const;
    void markDirty();
    void sync();
    static void flushDirty();

    View::Impl* view_;
    GtkWidget* host_;
    std::vector<std::pair<const Constraint*, HostedConstraint>> hosted_;
    mutable std::vector<ContentHeight> contentHeights_;
};

// Has the widget measured again before its frame clock paints the next frame.
void relayoutBeforePaint(GtkWidget* widget);
// Queues the resizes waiting for the next layout pass now; false if none were.
bool runQueuedRelayouts();

inline View* viewOf(const LayoutAnchor& anchor) { return &anchor.item().owningView(); }
void forEachInSubtree(View& view, const std::function<void(View&)>& visit);
// Re-resolves where the constraints of a moved subtree belong (constraint.cpp).
void refreshConstraints(View& root);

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

class Label;
// Centres a label's text (a button's title).
void centreLabelText(Label& label);

class Button;
// The GtkButton inside a button view.
GtkWidget* gtkButtonOf(Button& button);

class Window;
// The GTK application while applicationMain() runs, else null.
GtkApplication* runningApplication();
GtkWindow* gtkWindowOf(const Window& window);
// Renders the window's content (its root view) to a texture; null with *error set on failure.
GdkTexture* renderWindowContent(const Window& window, std::string* error);
}  // namespace platform
