// SPDX-License-Identifier: Apache-2.0
// Scroll views: a GtkScrolledWindow (vertical only) around the scrolled content.
// Constraints between a subview and the scroll view's own edges are solved
// against the scrolled content's edges, so they define the content's size; the
// content is as wide as the visible area.

#include "platform/scroll_view.h"

#include "platform/view_impl.h"

#include <cmath>
#include <memory>
#include <optional>

namespace platform {

namespace {

// The scroll bars and their inner parts carry no label of their own, and GTK
// would name them after their widget types.
void unnameParts(GtkWidget* scrolled) {
    for (GtkWidget* child = gtk_widget_get_first_child(scrolled); child; child = gtk_widget_get_next_sibling(child)) {
        gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL, "", -1);
        unnameParts(child);
    }
}

// The scrolled window is the view's widget. Its content, the one child GTK
// scrolls, holds the subviews and is laid out as a plain view is, against the
// scroll view's own edges.
struct ScrollImpl : ConstraintHost {
    ScrollImpl() : ConstraintHost(ViewKind::Scroll, gtk_scrolled_window_new()), content(newViewWidget()) {
        layOutSubviewsIn(content);
        // The content keeps the height its constraints give it, even when the
        // visible area is taller.
        gtk_widget_set_valign(content, GTK_ALIGN_START);
        gtk_scrolled_window_set_policy(scrolled(), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
        gtk_scrolled_window_set_child(scrolled(), content);
        unnameParts(gtkWidget());
        changedHandler = g_signal_connect(vadjustment(), "changed", G_CALLBACK(+[](GtkAdjustment*, gpointer self) {
                                              static_cast<ScrollImpl*>(self)->applyPendingOffset();
                                          }),
                                          this);
    }
    ~ScrollImpl() override {
        g_signal_handler_disconnect(vadjustment(), changedHandler);
        gtk_scrolled_window_set_child(scrolled(), nullptr);
        g_object_unref(content);
    }

    GtkScrolledWindow* scrolled() const { return GTK_SCROLLED_WINDOW(gtkWidget()); }
    GtkWidget* subviewParent() const override { return content; }
    GtkAdjustment* vadjustment() const { return gtk_scrolled_window_get_vadjustment(scrolled()); }

    // An offset asked for before the content reached it is applied once the
    // adjustment's range allows it, after the allocation that changed the range.
    void applyPendingOffset() {
        if (!pendingOffset || gtk_adjustment_get_upper(vadjustment()) - gtk_adjustment_get_page_size(vadjustment()) <
                                  *pendingOffset - 0.5)
            return;
        const double y = *pendingOffset;
        pendingOffset.reset();
        struct Pending {
            std::weak_ptr<View> view;
            double y;
        };
        g_idle_add_once(
            [](gpointer data) {
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                if (auto view = pending->view.lock())
                    gtk_adjustment_set_value(static_cast<ScrollImpl&>(view->impl()).vadjustment(), pending->y);
            },
            new Pending{owner->weak_from_this(), y});
    }

    GtkWidget* content;
    gulong changedHandler = 0;
    std::optional<double> pendingOffset;
};

ScrollImpl& scrollImpl(const ScrollView& view) { return static_cast<ScrollImpl&>(view.impl()); }

}  // namespace

std::shared_ptr<ScrollView> ScrollView::create() {
    return std::shared_ptr<ScrollView>(new ScrollView(std::make_unique<ScrollImpl>()));
}

// The content scrolls vertically only, so the horizontal offset is always 0.
// An animated change is applied at once: the next frame shows the new offset.
void ScrollView::setContentOffset(Point offset, bool) {
    auto& impl = scrollImpl(*this);
    GtkAdjustment* adjustment = impl.vadjustment();
    gtk_adjustment_set_value(adjustment, offset.y);
    if (std::abs(gtk_adjustment_get_value(adjustment) - offset.y) > 0.5) impl.pendingOffset = offset.y;
    else impl.pendingOffset.reset();
}

Point ScrollView::contentOffset() const {
    return Point{0, gtk_adjustment_get_value(scrollImpl(*this).vadjustment())};
}

Size ScrollView::contentSize() const {
    GtkWidget* content = scrollImpl(*this).content;
    return Size{static_cast<double>(gtk_widget_get_width(content)),
                static_cast<double>(gtk_widget_get_height(content))};
}

}  // namespace platform
