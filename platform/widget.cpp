// SPDX-License-Identifier: Apache-2.0
// The one widget class behind every view, and the layout helpers its hooks use.

#include "platform/view_impl.h"

#include <algorithm>
#include <vector>

namespace platform {

// ---- Layout helpers ----

Measure measureChild(GtkWidget* child, GtkOrientation orientation, int forSize) {
    // A negative forSize means no constraint and goes to GTK as it is. For a real size, the
    // child's minimum in the other orientation is looked up first.
    if (forSize >= 0) {
        int opposite = 0;
        gtk_widget_measure(child,
                           orientation == GTK_ORIENTATION_HORIZONTAL ? GTK_ORIENTATION_VERTICAL
                                                                     : GTK_ORIENTATION_HORIZONTAL,
                           -1, &opposite, nullptr, nullptr, nullptr);
        // GTK warns when a widget is measured for less than its minimum. A child at least 80 wide,
        // asked for its height at width 50, is measured for 80 instead.
        forSize = std::max(forSize, opposite);
    }
    Measure m;
    gtk_widget_measure(child, orientation, forSize, &m.minimum, &m.natural, nullptr, nullptr);
    return m;
}

namespace {

// Each entry holds a reference on its widget, taken in relayoutBeforePaint and dropped in
// runQueuedRelayouts, so a widget destroyed meanwhile stays a valid pointer.
std::vector<GtkWidget*>& relayoutQueue() {
    static std::vector<GtkWidget*> queue;
    return queue;
}

}  // namespace

// Outside any allocation: a resize queued while GTK allocates is lost when the
// allocation ends.
bool runQueuedRelayouts() {
    // The queue is emptied before the loop, so a widget added while it runs waits for the next
    // round and cannot disturb the iteration.
    auto widgets = std::move(relayoutQueue());
    relayoutQueue().clear();
    for (GtkWidget* widget : widgets) {
        gtk_widget_queue_resize(widget);
        g_object_unref(widget);
    }
    return !widgets.empty();
}

// GTK repeats the layout phase while layout is requested during it, so the
// frame is painted only once the widget has been measured again.
void relayoutBeforePaint(GtkWidget* widget) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    if (!clock) {  // not in a window: nothing paints until it is
        gtk_widget_queue_resize(widget);
        return;
    }
    static GQuark connected = g_quark_from_static_string("hpc-relayout-connected");
    // The mark on the clock keeps the handler to one per clock, however many widgets ask.
    if (!g_object_get_qdata(G_OBJECT(clock), connected)) {
        g_signal_connect(clock, "layout", G_CALLBACK(+[](GdkFrameClock*, gpointer) { runQueuedRelayouts(); }), nullptr);
        g_object_set_qdata(G_OBJECT(clock), connected, GINT_TO_POINTER(1));
    }
    relayoutQueue().push_back(GTK_WIDGET(g_object_ref(widget)));
    // Without this request an idle clock might not run a layout phase, and the queue would wait.
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
}

// Gives the child its natural size at the origin, whatever room the parent has.
void allocateLoose(GtkWidget* child) {
    GtkRequisition natural;
    gtk_widget_get_preferred_size(child, nullptr, &natural);
    GtkAllocation allocation{0, 0, natural.width, natural.height};
    gtk_widget_size_allocate(child, &allocation, -1);
}

// ---- The platform's widget class ----

namespace {

// GObject needs the parent instance first, as the casts between the two types rely on it.
// Instances start zero-filled, so hooks is null until newPlatformWidget sets it.
struct PlatformWidget {
    GtkWidget parent;
    WidgetHooks* hooks;
};

GtkWidgetClass* widgetParentClass = nullptr;

// The cast is unchecked: only for widgets known to be of this class. Others go through hooksOf.
WidgetHooks* hooksOfInstance(GtkWidget* widget) { return reinterpret_cast<PlatformWidget*>(widget)->hooks; }

GtkSizeRequestMode platformRequestMode(GtkWidget* widget) {
    // Null during construction and after detachHooks; GtkWidget's own behaviour then stands in,
    // here and in the functions below.
    WidgetHooks* hooks = hooksOfInstance(widget);
    return hooks ? hooks->requestMode() : widgetParentClass->get_request_mode(widget);
}

void platformMeasure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural,
                     int* minimumBaseline, int* naturalBaseline) {
    WidgetHooks* hooks = hooksOfInstance(widget);
    if (!hooks) {
        widgetParentClass->measure(widget, orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        return;
    }
    const Measure m = hooks->measure(orientation, forSize);
    *minimum = m.minimum;
    *natural = m.natural;
    *minimumBaseline = *naturalBaseline = -1;
}

void platformAllocate(GtkWidget* widget, int width, int height, int baseline) {
    if (WidgetHooks* hooks = hooksOfInstance(widget)) hooks->allocate(width, height);
    else widgetParentClass->size_allocate(widget, width, height, baseline);
}

void platformSnapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    if (WidgetHooks* hooks = hooksOfInstance(widget)) hooks->snapshot(widget, snapshot);
    else widgetParentClass->snapshot(widget, snapshot);
}

GType platformWidgetType() {
    // A type name can be registered only once per process, which the static ensures.
    static const GType type = g_type_register_static_simple(
        GTK_TYPE_WIDGET, "HpcView", sizeof(GtkWidgetClass),
        [](gpointer klass, gpointer) {
            // Class initialisation runs before the first instance exists, so the fallbacks can
            // rely on this pointer.
            widgetParentClass = GTK_WIDGET_CLASS(g_type_class_peek_parent(klass));
            auto* widgetClass = GTK_WIDGET_CLASS(klass);
            widgetClass->get_request_mode = platformRequestMode;
            widgetClass->measure = platformMeasure;
            widgetClass->size_allocate = platformAllocate;
            widgetClass->snapshot = platformSnapshot;
            gtk_widget_class_set_css_name(widgetClass, "view");
        },
        sizeof(PlatformWidget), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

}  // namespace

void WidgetHooks::snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    // Children are drawn in sibling order, so later ones lie on top.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        gtk_widget_snapshot_child(widget, child, snapshot);
}

GtkWidget* newPlatformWidget(WidgetHooks* hooks, const char* cssClass) {
    // Sinking the floating reference leaves the caller owning one, to be released with
    // g_object_unref.
    GtkWidget* widget = GTK_WIDGET(g_object_ref_sink(g_object_new(platformWidgetType(), nullptr)));
    reinterpret_cast<PlatformWidget*>(widget)->hooks = hooks;
    gtk_widget_add_css_class(widget, cssClass);
    return widget;
}

WidgetHooks* hooksOf(GtkWidget* widget) {
    return G_TYPE_CHECK_INSTANCE_TYPE(widget, platformWidgetType()) ? hooksOfInstance(widget) : nullptr;
}

// For when the hooks go before the widget: GTK may still measure or draw it while others hold
// references.
void detachHooks(GtkWidget* widget) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, platformWidgetType()))
        reinterpret_cast<PlatformWidget*>(widget)->hooks = nullptr;
}

void markStructural(GtkWidget* widget) {
    g_object_set(widget, "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr);
}

}  // namespace platform
