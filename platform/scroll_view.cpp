// SPDX-License-Identifier: Apache-2.0
// Scroll views: a Gtk::ScrolledWindow (vertical only) around a content widget
// that places each subview by the constraints pinning it to the scroll view's edges.

#include "platform/scroll_view.h"

#include "platform/view_impl.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>
#include <glibmm/main.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace platform {

namespace {

// Constants of "subview.edge = scrollView.edge + constant".
struct Pins {
    std::optional<int> top, bottom, leading, trailing, width;
};

struct ScrollImpl;

class ScrollContent : public Gtk::Widget {
public:
    explicit ScrollContent(ScrollImpl& owner) : Glib::ObjectBase("HpcScrollContent"), owner_(&owner) {
        markStructural(gobj());
    }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    ScrollImpl* owner_;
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
    ScrollImpl() : Impl(ViewKind::Scroll), content(*this) {
        scrolled.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        unnameParts(GTK_WIDGET(scrolled.gobj()));
        scrolled.set_child(content);
        scrolled.set_parent(*widget);
    }
    ~ScrollImpl() override {
        scrolled.unset_child();
        scrolled.unparent();
    }

    GtkWidget* subviewParent() const override { return const_cast<ScrollContent&>(content).gobj(); }

    // A scroll view's size comes from its constraints, never from its content, so
    // it measures as constant size and the content is laid out only at the width
    // the scroll view gets (not at every width a parent might try).
    GtkSizeRequestMode requestMode() const override { return GTK_SIZE_REQUEST_CONSTANT_SIZE; }
    Measure measureContent(GtkOrientation orientation, int) const override {
        return measureChild(GTK_WIDGET(const_cast<Gtk::ScrolledWindow&>(scrolled).gobj()), orientation, -1);
    }

    void allocateContent(int width, int height) override {
        measureChild(GTK_WIDGET(scrolled.gobj()), GTK_ORIENTATION_HORIZONTAL, -1);
        GtkAllocation allocation{0, 0, width, height};
        gtk_widget_size_allocate(GTK_WIDGET(scrolled.gobj()), &allocation, -1);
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
        content.queue_resize();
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
            Glib::signal_idle().connect_once([weak = owner->weak_from_this(), y] {
                if (auto view = weak.lock()) static_cast<ScrollImpl&>(view->impl()).scrolled.get_vadjustment()->set_value(y);
            });
        }
    }

    Gtk::ScrolledWindow scrolled;
    ScrollContent content;
    std::map<const View*, Pins> pins;
    Size contentSize;
    std::optional<double> pendingOffset;
};

void ScrollContent::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                  int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    owner_->measureScrollContent(static_cast<GtkOrientation>(orientation), forSize, minimum, natural);
}

void ScrollContent::size_allocate_vfunc(int width, int height, int) { owner_->allocateScrollContent(width, height); }

ScrollImpl& scrollImpl(const ScrollView& view) { return static_cast<ScrollImpl&>(view.impl()); }

}  // namespace

std::shared_ptr<ScrollView> ScrollView::create() {
    return std::shared_ptr<ScrollView>(new ScrollView(std::make_unique<ScrollImpl>()));
}

// The content scrolls vertically only, so the horizontal offset is always 0.
// An animated change is applied at once: the next frame shows the new offset.
void ScrollView::setContentOffset(Point offset, bool) {
    auto& impl = scrollImpl(*this);
    auto adjustment = impl.scrolled.get_vadjustment();
    adjustment->set_value(offset.y);
    if (std::abs(adjustment->get_value() - offset.y) > 0.5) impl.pendingOffset = offset.y;
    else impl.pendingOffset.reset();
}

Point ScrollView::contentOffset() const {
    return Point{0, scrollImpl(*this).scrolled.get_vadjustment()->get_value()};
}

Size ScrollView::contentSize() const { return scrollImpl(*this).contentSize; }

}  // namespace platform
