// SPDX-License-Identifier: Apache-2.0
// Stack views: a GtkBox inside the view's widget lines the arranged subviews up.
// Fill gives the space beyond the natural sizes to the last arranged view whose
// size is not fixed; fill-equally is a homogeneous box.

#include "platform/stack_view.h"

#include "platform/view_impl.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

int pixels(double value) { return static_cast<int>(std::lround(value)); }

struct StackImpl : View::Impl {
    StackImpl() : Impl(ViewKind::Stack), box(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0)) {
        markStructural(box);
        gtk_widget_set_parent(box, gtkWidget());
    }
    ~StackImpl() override { gtk_widget_unparent(box); }

    GtkOrientation orientation() const {
        return axis == LayoutAxis::Horizontal ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL;
    }

    Measure measureContent(GtkOrientation o, int forSize) const override { return measureChild(box, o, forSize); }

    void allocateContent(int width, int height) override {
        // Equal shares are whole pixels; what is left over stays at the end.
        if (distribution == StackDistribution::FillEqually) {
            int shown = 0;
            for (const auto& view : arranged) shown += gtk_widget_get_visible(view->impl().gtkWidget());
            if (shown > 1) {
                const bool across = axis == LayoutAxis::Horizontal;
                const int margins = marginsRelative ? pixels(across ? margins_.leading + margins_.trailing
                                                                    : margins_.top + margins_.bottom)
                                                    : 0;
                const int inner = (across ? width : height) - margins - pixels(spacing) * (shown - 1);
                const int leftover = std::max(0, inner % shown);
                (across ? width : height) -= leftover;
            }
        }
        GtkAllocation allocation{0, 0, width, height};
        gtk_widget_size_allocate(box, &allocation, -1);
        // Subviews not arranged (never, or no longer) keep their natural size in the corner.
        for (GtkWidget* child = gtk_widget_get_first_child(gtkWidget()); child;
             child = gtk_widget_get_next_sibling(child))
            if (child != box && gtk_widget_should_layout(child)) allocateLoose(child);
    }

    void subviewsChanged() override {
        // A view taken out of the stack's subviews is no longer arranged either.
        std::erase_if(arranged, [this](const std::shared_ptr<View>& view) { return view->superview() != owner; });
        updateStretch();
    }

    // The last arranged view without a fixed size along the axis takes the extra space.
    void updateStretch() {
        const int axisIndex = axis == LayoutAxis::Horizontal ? 0 : 1;
        GtkWidget* stretch = nullptr;
        for (auto it = arranged.rbegin(); it != arranged.rend() && !stretch; ++it)
            if (!(*it)->impl().fixedSize[axisIndex]) stretch = (*it)->impl().gtkWidget();
        if (!stretch && !arranged.empty()) stretch = arranged.back()->impl().gtkWidget();
        for (const auto& view : arranged) {
            GtkWidget* w = view->impl().gtkWidget();
            const bool expands = distribution == StackDistribution::Fill && w == stretch;
            gtk_widget_set_hexpand(w, expands && axis == LayoutAxis::Horizontal);
            gtk_widget_set_vexpand(w, expands && axis == LayoutAxis::Vertical);
        }
    }

    void applyMargins() {
        const DirectionalEdgeInsets m = marginsRelative ? margins_ : DirectionalEdgeInsets{};
        gtk_widget_set_margin_top(box, pixels(m.top));
        gtk_widget_set_margin_bottom(box, pixels(m.bottom));
        gtk_widget_set_margin_start(box, pixels(m.leading));
        gtk_widget_set_margin_end(box, pixels(m.trailing));
    }

    GtkWidget* box;
    LayoutAxis axis = LayoutAxis::Horizontal;
    StackDistribution distribution = StackDistribution::Fill;
    double spacing = 0;
    std::vector<std::shared_ptr<View>> arranged;
    bool marginsRelative = false;
    DirectionalEdgeInsets margins_;
};

StackImpl& stackImpl(const StackView& stack) { return static_cast<StackImpl&>(stack.impl()); }

}  // namespace

std::shared_ptr<StackView> StackView::create() {
    return std::shared_ptr<StackView>(new StackView(std::make_unique<StackImpl>()));
}

void StackView::setAxis(LayoutAxis axis) {
    auto& impl = stackImpl(*this);
    impl.axis = axis;
    gtk_orientable_set_orientation(GTK_ORIENTABLE(impl.box), impl.orientation());
    impl.updateStretch();
}

LayoutAxis StackView::axis() const { return stackImpl(*this).axis; }

void StackView::setDistribution(StackDistribution distribution) {
    auto& impl = stackImpl(*this);
    impl.distribution = distribution;
    gtk_box_set_homogeneous(GTK_BOX(impl.box), distribution == StackDistribution::FillEqually);
    impl.updateStretch();
}

StackDistribution StackView::distribution() const { return stackImpl(*this).distribution; }

void StackView::setSpacing(double spacing) {
    auto& impl = stackImpl(*this);
    impl.spacing = spacing;
    gtk_box_set_spacing(GTK_BOX(impl.box), pixels(spacing));
}

double StackView::spacing() const { return stackImpl(*this).spacing; }

void StackView::addArrangedSubview(std::shared_ptr<View> view) {
    if (!view) return;
    auto& impl = stackImpl(*this);
    std::erase(impl.arranged, view);
    if (view->superview() != this) addSubview(view);
    // The box's children are the arranged views in order (a re-arranged one goes last).
    GtkWidget* w = view->impl().gtkWidget();
    if (gtk_widget_get_parent(w) != impl.box || gtk_widget_get_next_sibling(w)) {
        g_object_ref(w);
        gtk_widget_unparent(w);
        gtk_box_append(GTK_BOX(impl.box), w);
        g_object_unref(w);
    }
    impl.arranged.push_back(std::move(view));
    impl.updateStretch();
}

// The view stays a subview, beside the box, until it is removed from the superview.
void StackView::removeArrangedSubview(View& view) {
    auto& impl = stackImpl(*this);
    std::erase_if(impl.arranged, [&view](const std::shared_ptr<View>& v) { return v.get() == &view; });
    GtkWidget* w = view.impl().gtkWidget();
    if (gtk_widget_get_parent(w) == impl.box) {
        g_object_ref(w);
        gtk_widget_unparent(w);
        gtk_widget_set_parent(w, impl.gtkWidget());
        g_object_unref(w);
    }
    gtk_widget_set_hexpand(w, FALSE);
    gtk_widget_set_vexpand(w, FALSE);
    impl.updateStretch();
}

const std::vector<std::shared_ptr<View>>& StackView::arrangedSubviews() const { return stackImpl(*this).arranged; }

void StackView::setLayoutMarginsRelativeArrangement(bool relative) {
    auto& impl = stackImpl(*this);
    impl.marginsRelative = relative;
    impl.applyMargins();
}

void StackView::setDirectionalLayoutMargins(const DirectionalEdgeInsets& margins) {
    auto& impl = stackImpl(*this);
    impl.margins_ = margins;
    impl.applyMargins();
}

}  // namespace platform
