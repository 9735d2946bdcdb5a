// SPDX-License-Identifier: Apache-2.0
// Scroll views: a GtkScrolledWindow (vertical only) around a content widget
// that places each subview by the constraints pinning it to the scroll view's edges.

#include "platform/scroll_view.h"

#include "platform/view_impl.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace platform {

namespace {

// Constants of "subview.edge = scrollView.edge + constant".
struct Pins {
    std::optional<int> top, bottom, leading, trailing, width;
};

struct ScrollImpl;

// The scrolled window's child: measures and places the subviews by their pins.
struct ScrollContent : WidgetHooks {
    explicit ScrollContent(ScrollImpl& owner) : owner(&owner) {}
    Measure measure(GtkOrientation orientation, int forSize) const override;
    void allocate(int width, int height) override;
    ScrollImpl* owner;
};

// The scroll bars and their inner parts carry no label of their own, and GTK
// would name them after their widget types.
void unnameParts(GtkWidget* scrolled) {
    for (GtkWidget* child = gtk_widget_get_first_child(scrolled); child; child = gtk_widget_get_next_sibling(child)) {
        gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL, "", -1);
        unnameParts(child);
    }
}

struct ScrollImpl : View::Impl {
    ScrollImpl()
        : Impl(ViewKind::Scroll),
          scrolled(gtk_scrolled_window_new()),
          contentHooks(*this),
          content(newPlatformWidget(&contentHooks, "scroll-content")) {
        markStructural(content);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
        unnameParts(scrolled);
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), content);
        gtk_widget_set_parent(scrolled, widget);
    }
    ~ScrollImpl() override {
        detachHooks(content);
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), nullptr);
        g_object_unref(content);
        gtk_widget_unparent(scrolled);
    }

    GtkWidget* subviewParent() const override { return content; }
    GtkAdjustment* vadjustment() const { return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled)); }

    // A scroll view's size comes from its constraints, never from its content, so
    // it measures as constant size and the content is laid out only at the width
    // the scroll view gets (not at every width a parent might try).
    GtkSizeRequestMode requestMode() const override { return GTK_SIZE_REQUEST_CONSTANT_SIZE; }
    Measure measureContent(GtkOrientation orientation, int) const override {
        return measureChild(scrolled, orientation, -1);
    }

    void allocateContent(int width, int height) override {
        measureChild(scrolled, GTK_ORIENTATION_HORIZONTAL, -1);
        GtkAllocation allocation{0, 0, width, height};
        gtk_widget_size_allocate(scrolled, &allocation, -1);
    }

    void pinsChanged() override {
        std::map<const View*, Pins> fresh;
        for (Constraint* c : constraints) {
            if (!c->secondAnchor()) continue;
            const View* first = &c->firstAnchor().item().owningView();
            const View* second = &c->secondAnchor()->item().owningView();
            const bool firstIsSubview = first->superview() == owner && second == owner;
            const bool secondIsSubview = second->superview() == owner && first == owner;
            if (!firstIsSubview && !secondIsSubview) continue;
            if (c->firstAnchor().attribute() != c->secondAnchor()->attribute()) continue;
            const double constant = firstIsSubview ? c->constant() : -c->constant();
            const int value = static_cast<int>(std::lround(constant));
            Pins& p = fresh[firstIsSubview ? first : second];
            switch (c->firstAnchor().attribute()) {
                case LayoutAttribute::Top: p.top = value; break;
                case LayoutAttribute::Bottom: p.bottom = value; break;
                case LayoutAttribute::Leading: p.leading = value; break;
                case LayoutAttribute::Trailing: p.trailing = value; break;
                case LayoutAttribute::Width: p.width = value; break;
                case LayoutAttribute::Height: break;
            }
        }
        pins = std::move(fresh);
        gtk_widget_queue_resize(content);
    }

    const Pins* pinsFor(const View& view) const {
        auto it = pins.find(&view);
        return it == pins.end() ? nullptr : &it->second;
    }

    // The subview's width for a visible width: tied to it, or between the side pins.
    static int pinnedWidth(const Pins& p, GtkWidget* child, int visibleWidth) {
        if (p.width) return std::max(0, visibleWidth + *p.width);
        if (p.trailing) return std::max(0, visibleWidth + *p.trailing - p.leading.value_or(0));
        return measureChild(child, GTK_ORIENTATION_HORIZONTAL, -1).natural;
    }

    void measureScrollContent(GtkOrientation orientation, int forSize, int& minimum, int& natural) const {
        minimum = natural = 0;
        // The content's height means something only at the width it will get;
        // the scrolled window asks without one while measuring itself.
        if (orientation == GTK_ORIENTATION_VERTICAL && forSize < 0) return;
        for (const auto& subview : subviews) {
            GtkWidget* child = subview->impl().gtkWidget();
            if (!gtk_widget_should_layout(child)) continue;
            const Pins* p = pinsFor(*subview);
            const Pins none;
            const Pins& pin = p ? *p : none;
            if (orientation == GTK_ORIENTATION_HORIZONTAL) {
                Measure m = measureChild(child, orientation, -1);
                const int outside =
                    pin.width ? -*pin.width : pin.leading.value_or(0) - pin.trailing.value_or(0);
                minimum = std::max(minimum, m.minimum + outside);
                natural = std::max(natural, m.natural + outside);
            } else {
                const int width = forSize >= 0 ? pinnedWidth(pin, child, forSize) : -1;
                Measure m = measureChild(child, orientation, width);
                const int outside = pin.top.value_or(0) - pin.bottom.value_or(0);
                minimum = std::max(minimum, m.minimum + outside);
                natural = std::max(natural, m.natural + outside);
            }
        }
        natural = std::max(natural, minimum);
    }

    void allocateScrollContent(int width, int) {
        int extent = 0;
        for (const auto& subview : subviews) {
            GtkWidget* child = subview->impl().gtkWidget();
            if (!gtk_widget_should_layout(child)) continue;
            const Pins* p = pinsFor(*subview);
            if (!p) {
                allocateLoose(child);
                continue;
            }
            const int childWidth = pinnedWidth(*p, child, width);
            const int childHeight = measureChild(child, GTK_ORIENTATION_VERTICAL, childWidth).natural;
            int x = p->leading.value_or(0);
            if (gtk_widget_get_direction(child) == GTK_TEXT_DIR_RTL) x = width - x - childWidth;
            GtkAllocation allocation{x, p->top.value_or(0), childWidth, childHeight};
            gtk_widget_size_allocate(child, &allocation, -1);
            extent = std::max(extent, p->top.value_or(0) + childHeight - p->bottom.value_or(0));
        }
        contentSize = Size{static_cast<double>(width), static_cast<double>(extent)};
        if (pendingOffset) {
            // The adjustment's range is known only now that the content is allocated.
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
    }

    GtkWidget* scrolled;
    ScrollContent contentHooks;
    GtkWidget* content;
    std::map<const View*, Pins> pins;
    Size contentSize;
    std::optional<double> pendingOffset;
};

Measure ScrollContent::measure(GtkOrientation orientation, int forSize) const {
    Measure m;
    owner->measureScrollContent(orientation, forSize, m.minimum, m.natural);
    return m;
}

void ScrollContent::allocate(int width, int height) { owner->allocateScrollContent(width, height); }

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

Size ScrollView::contentSize() const { return scrollImpl(*this).contentSize; }

}  // namespace platform
