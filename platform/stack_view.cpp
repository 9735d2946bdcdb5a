// SPDX-License-Identifier: Apache-2.0
// Stack views: the view's widget, whose layout manager lines the arranged subviews up.
//
// Not a GtkBox: GtkBoxLayout gives the pixels left over from equal shares to
// the first views, which moves every later one by up to a pixel per view.

#include "platform/stack_view.h"

#include "platform/view_impl.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

int pixels(double value) { return static_cast<int>(std::lround(value)); }

GtkOrientation orientationOf(int axis) { return axis == 0 ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL; }

// Fill gives the space beyond the natural sizes to the last arranged view whose
// size along the axis is not fixed; fill-equally gives every shown view the
// same whole number of pixels, and what is left over stays at the end.
struct StackImpl : View::Impl {
    StackImpl() : Impl(ViewKind::Stack, newViewWidget()) { layOutSubviewsIn(gtkWidget()); }

    int along() const { return axis == LayoutAxis::Horizontal ? 0 : 1; }
    // Margins before and after the content: along the axis when axis is along().
    int inset(int axisIndex) const {
        if (!marginsRelative) return 0;
        return pixels(axisIndex == 0 ? margins_.leading + margins_.trailing : margins_.top + margins_.bottom);
    }

    std::vector<View::Impl*> shown() const {
        std::vector<View::Impl*> result;
        for (const auto& view : arranged)
            if (gtk_widget_should_layout(view->impl().gtkWidget())) result.push_back(&view->impl());
        return result;
    }

    Measure sizeOf(const View::Impl& child, int axisIndex, int forSize) const {
        const std::optional<int> fixedAlong = child.fixedSize(axisIndex), fixedAcross = child.fixedSize(1 - axisIndex);
        if (fixedAcross) forSize = *fixedAcross;
        if (fixedAlong)
            return axisIndex == 1 ? grownHeight(child.gtkWidget(), *fixedAlong, forSize) : Measure{*fixedAlong, *fixedAlong};
        // While text grows a fixed height is only a floor: a width for it would
        // be the width of the text on one line.
        if (axisIndex == 0 && fixedAcross && textGrows()) forSize = -1;
        return measureChild(child.gtkWidget(), orientationOf(axisIndex), forSize);
    }

    // Sizes along the axis of the shown views in `length`, each `across` wide (or tall).
    std::vector<int> distribute(const std::vector<View::Impl*>& views, int length, int across) const {
        std::vector<int> sizes;
        if (views.empty()) return sizes;
        const int free = length - pixels(spacing) * static_cast<int>(views.size() - 1);
        if (distribution == StackDistribution::FillEqually)
            return std::vector<int>(views.size(), std::max(0, free / static_cast<int>(views.size())));
        int total = 0;
        for (View::Impl* view : views) total += sizes.emplace_back(sizeOf(*view, along(), across).natural);
        // The stretching view is found among all arranged views, shown or not.
        const View::Impl* stretch = nullptr;
        for (auto it = arranged.rbegin(); it != arranged.rend() && !stretch; ++it)
            if (!(*it)->impl().fixedSize(along())) stretch = &(*it)->impl();
        if (!stretch && !arranged.empty()) stretch = &arranged.back()->impl();
        for (size_t i = 0; i < views.size(); ++i)
            if (views[i] == stretch) sizes[i] = std::max(0, sizes[i] + free - total);
        return sizes;
    }

    Measure measure(GtkOrientation orientation, int forSize) override {
        const int axisIndex = orientation == GTK_ORIENTATION_HORIZONTAL ? 0 : 1;
        const auto views = shown();
        const int count = static_cast<int>(views.size());
        Measure m, largest;
        if (axisIndex == along()) {
            const int across = forSize >= 0 ? std::max(0, forSize - inset(1 - axisIndex)) : -1;
            for (View::Impl* view : views) {
                const Measure s = sizeOf(*view, axisIndex, across);
                m = {m.minimum + s.minimum, m.natural + s.natural};
                largest = {std::max(largest.minimum, s.minimum), std::max(largest.natural, s.natural)};
            }
            if (distribution == StackDistribution::FillEqually) m = {largest.minimum * count, largest.natural * count};
            const int gaps = pixels(spacing) * std::max(0, count - 1);
            m = {m.minimum + gaps, m.natural + gaps};
        } else {
            // Across a horizontal stack, each view is as tall as it needs at its share of the width.
            std::vector<int> lengths(views.size(), -1);
            if (forSize >= 0) lengths = distribute(views, std::max(0, forSize - inset(along())), -1);
            for (size_t i = 0; i < views.size(); ++i) {
                const Measure s = sizeOf(*views[i], axisIndex, lengths[i]);
                m = {std::max(m.minimum, s.minimum), std::max(m.natural, s.natural)};
            }
        }
        return {m.minimum + inset(axisIndex), m.natural + inset(axisIndex)};
    }

    void allocate(int width, int height) override {
        const bool rtl = gtk_widget_get_direction(gtkWidget()) == GTK_TEXT_DIR_RTL;
        const int left = marginsRelative ? pixels(rtl ? margins_.trailing : margins_.leading) : 0;
        const int top = marginsRelative ? pixels(margins_.top) : 0;
        const int innerWidth = std::max(0, width - inset(0)), innerHeight = std::max(0, height - inset(1));
        const auto views = shown();
        const bool across = along() == 0;
        // Views in a row measure their widths unconstrained; in a column, their heights at its width.
        const int acrossSize = across ? -1 : innerWidth;
        const auto sizes = distribute(views, across ? innerWidth : innerHeight, acrossSize);
        int offset = 0;
        for (size_t i = 0; i < views.size(); ++i) {
            GtkAllocation a = across ? GtkAllocation{left + offset, top, sizes[i], innerHeight}
                                     : GtkAllocation{left, top + offset, innerWidth, sizes[i]};
            if (across && rtl) a.x = width - left - offset - sizes[i];
            offset += sizes[i] + pixels(spacing);
            sizeOf(*views[i], along(), acrossSize);  // GTK wants a measure before an allocation
            gtk_widget_size_allocate(views[i]->gtkWidget(), &a, -1);
        }
        // Subviews not arranged (never, or no longer) keep their natural size in the corner.
        for (const auto& subview : subviews) {
            GtkWidget* child = subview->impl().gtkWidget();
            if (gtk_widget_should_layout(child) &&
                std::find(arranged.begin(), arranged.end(), subview) == arranged.end())
                allocateLoose(child);
        }
    }

    template <typename T>
    void set(T& field, const T& value) {
        field = value;
        queueResize();
    }

    // A view taken out of the stack's subviews is no longer arranged either.
    void subviewsChanged() override {
        std::erase_if(arranged, [this](const std::shared_ptr<View>& view) { return view->superview() != owner; });
    }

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

void StackView::setAxis(LayoutAxis axis) { stackImpl(*this).set(stackImpl(*this).axis, axis); }

LayoutAxis StackView::axis() const { return stackImpl(*this).axis; }

void StackView::setDistribution(StackDistribution distribution) {
    stackImpl(*this).set(stackImpl(*this).distribution, distribution);
}

StackDistribution StackView::distribution() const { return stackImpl(*this).distribution; }

void StackView::setSpacing(double spacing) { stackImpl(*this).set(stackImpl(*this).spacing, spacing); }

double StackView::spacing() const { return stackImpl(*this).spacing; }

void StackView::addArrangedSubview(std::shared_ptr<View> view) {
    if (!view) return;
    // Re-adding takes the view out of the stack first: re-arranging makes it
    // the last one, also the topmost.
    addSubview(view);
    stackImpl(*this).arranged.push_back(std::move(view));
}

// The view stays a subview until it is removed from the superview.
void StackView::removeArrangedSubview(View& view) {
    auto& impl = stackImpl(*this);
    std::erase_if(impl.arranged, [&view](const std::shared_ptr<View>& v) { return v.get() == &view; });
    impl.queueResize();
}

const std::vector<std::shared_ptr<View>>& StackView::arrangedSubviews() const { return stackImpl(*this).arranged; }

void StackView::setLayoutMarginsRelativeArrangement(bool relative) {
    stackImpl(*this).set(stackImpl(*this).marginsRelative, relative);
}

void StackView::setDirectionalLayoutMargins(const DirectionalEdgeInsets& margins) {
    stackImpl(*this).set(stackImpl(*this).margins_, margins);
}

}  // namespace platform
