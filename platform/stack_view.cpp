// SPDX-License-Identifier: Apache-2.0
// Stack views: arranged subviews lined up along one axis by the stack's own layout.

#include "platform/stack_view.h"

#include "platform/view_impl.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace platform {

namespace {

struct Edges {
    int top = 0, left = 0, bottom = 0, right = 0;
};

struct StackImpl : View::Impl {
    StackImpl() : Impl(ViewKind::Stack) {}

    bool horizontal() const { return axis == LayoutAxis::Horizontal; }
    bool rightToLeft() const { return gtk_widget_get_direction(gtkWidget()) == GTK_TEXT_DIR_RTL; }

    Edges edges() const {
        if (!marginsRelative) return {};
        auto px = [](double v) { return static_cast<int>(std::lround(v)); };
        Edges e{px(margins.top), px(margins.leading), px(margins.bottom), px(margins.trailing)};
        if (rightToLeft()) std::swap(e.left, e.right);
        return e;
    }

    // Hidden arranged subviews take no space.
    std::vector<GtkWidget*> visibleArranged() const {
        std::vector<GtkWidget*> result;
        for (const auto& view : arranged) {
            GtkWidget* w = view->impl().gtkWidget();
            if (gtk_widget_should_layout(w)) result.push_back(w);
        }
        return result;
    }

    int totalSpacing(size_t count) const {
        return count > 1 ? static_cast<int>(std::lround(spacing * static_cast<double>(count - 1))) : 0;
    }

    // Sizes along the axis for a given inner length; widths ignore the cross size,
    // heights are measured for the inner width (height-for-width).
    std::vector<int> axisSizes(const std::vector<GtkWidget*>& children, int length, int crossSize) const {
        const GtkOrientation orientation = horizontal() ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL;
        const int forSize = horizontal() ? -1 : crossSize;
        const int n = static_cast<int>(children.size());
        std::vector<int> sizes(children.size(), 0);
        if (n == 0) return sizes;
        const int available = std::max(0, length - totalSpacing(children.size()));
        if (distribution == StackDistribution::FillEqually) {
            for (GtkWidget* child : children) measureChild(child, orientation, forSize);
            std::fill(sizes.begin(), sizes.end(), available / n);
            return sizes;
        }
        std::vector<GtkRequestedSize> requested(children.size());
        int sumMinimum = 0, sumNatural = 0;
        for (size_t i = 0; i < children.size(); ++i) {
            Measure m = measureChild(children[i], orientation, forSize);
            requested[i] = GtkRequestedSize{children[i], m.minimum, m.natural};
            sumMinimum += m.minimum;
            sumNatural += m.natural;
        }
        if (sumNatural <= available) {
            for (size_t i = 0; i < children.size(); ++i) sizes[i] = requested[i].natural_size;
            // Extra space goes to the last arranged view whose size is not fixed.
            size_t stretch = children.size() - 1;
            const int axisIndex = horizontal() ? 0 : 1;
            for (size_t i = children.size(); i-- > 0;) {
                auto* view = dynamic_cast<ViewWidget*>(Glib::wrap(children[i]));
                if (!view || !view->impl().fixedSize[axisIndex]) {
                    stretch = i;
                    break;
                }
            }
            sizes[stretch] += available - sumNatural;
        } else if (sumMinimum < available) {
            gtk_distribute_natural_allocation(available - sumMinimum, static_cast<guint>(requested.size()),
                                              requested.data());
            for (size_t i = 0; i < children.size(); ++i) sizes[i] = requested[i].minimum_size;
        } else {
            for (size_t i = 0; i < children.size(); ++i) sizes[i] = requested[i].minimum_size;
        }
        return sizes;
    }

    Measure measureContent(GtkOrientation orientation, int forSize) const override {
        const Edges e = edges();
        const int axisMargins = horizontal() ? e.left + e.right : e.top + e.bottom;
        const int crossMargins = horizontal() ? e.top + e.bottom : e.left + e.right;
        const auto children = visibleArranged();
        const bool alongAxis = (orientation == GTK_ORIENTATION_HORIZONTAL) == horizontal();
        Measure result;
        if (alongAxis) {
            const int forChild = horizontal() || forSize < 0 ? -1 : std::max(0, forSize - crossMargins);
            int maxMinimum = 0, maxNatural = 0;
            for (GtkWidget* child : children) {
                Measure m = measureChild(child, orientation, forChild);
                result.minimum += m.minimum;
                result.natural += m.natural;
                maxMinimum = std::max(maxMinimum, m.minimum);
                maxNatural = std::max(maxNatural, m.natural);
            }
            if (distribution == StackDistribution::FillEqually) {
                const int n = static_cast<int>(children.size());
                result = {n * maxMinimum, n * maxNatural};
            }
            const int extra = totalSpacing(children.size()) + axisMargins;
            return {result.minimum + extra, result.natural + extra};
        }
        if (forSize >= 0 && horizontal()) {
            // Height for a given width: each child's height at the width it would get.
            const auto sizes = axisSizes(children, std::max(0, forSize - axisMargins), -1);
            for (size_t i = 0; i < children.size(); ++i) {
                Measure m = measureChild(children[i], orientation, sizes[i]);
                result.minimum = std::max(result.minimum, m.minimum);
                result.natural = std::max(result.natural, m.natural);
            }
        } else {
            for (GtkWidget* child : children) {
                Measure m = measureChild(child, orientation, -1);
                result.minimum = std::max(result.minimum, m.minimum);
                result.natural = std::max(result.natural, m.natural);
            }
        }
        return {result.minimum + crossMargins, result.natural + crossMargins};
    }

    void allocateContent(int width, int height) override {
        const Edges e = edges();
        const int innerWidth = std::max(0, width - e.left - e.right);
        const int innerHeight = std::max(0, height - e.top - e.bottom);
        const auto children = visibleArranged();
        const auto sizes = horizontal() ? axisSizes(children, innerWidth, innerHeight)
                                        : axisSizes(children, innerHeight, innerWidth);
        const int gap = static_cast<int>(std::lround(spacing));
        int position = 0;
        for (size_t i = 0; i < children.size(); ++i) {
            GtkAllocation allocation;
            if (horizontal()) {
                const int x = rightToLeft() ? innerWidth - position - sizes[i] : position;
                allocation = {e.left + x, e.top, sizes[i], innerHeight};
            } else {
                allocation = {e.left, e.top + position, innerWidth, sizes[i]};
            }
            gtk_widget_size_allocate(children[i], &allocation, -1);
            position += sizes[i] + gap;
        }
        // Subviews that are not arranged keep their natural size in the corner.
        for (auto& subview : subviews) {
            if (std::find(arranged.begin(), arranged.end(), subview) == arranged.end() &&
                gtk_widget_should_layout(subview->impl().gtkWidget()))
                allocateLoose(subview->impl().gtkWidget());
        }
    }

    void subviewsChanged() override {
        // A view taken out of the stack's subviews is no longer arranged either.
        std::erase_if(arranged, [this](const std::shared_ptr<View>& view) { return view->superview() != owner; });
    }

    LayoutAxis axis = LayoutAxis::Horizontal;
    StackDistribution distribution = StackDistribution::Fill;
    double spacing = 0;
    std::vector<std::shared_ptr<View>> arranged;
    bool marginsRelative = false;
    DirectionalEdgeInsets margins;
};

StackImpl& stackImpl(const StackView& stack) { return static_cast<StackImpl&>(stack.impl()); }

}  // namespace

std::shared_ptr<StackView> StackView::create() {
    return std::shared_ptr<StackView>(new StackView(std::make_unique<StackImpl>()));
}

void StackView::setAxis(LayoutAxis axis) {
    stackImpl(*this).axis = axis;
    impl().queueResize();
}

LayoutAxis StackView::axis() const { return stackImpl(*this).axis; }

void StackView::setDistribution(StackDistribution distribution) {
    stackImpl(*this).distribution = distribution;
    impl().queueResize();
}

StackDistribution StackView::distribution() const { return stackImpl(*this).distribution; }

void StackView::setSpacing(double spacing) {
    stackImpl(*this).spacing = spacing;
    impl().queueResize();
}

double StackView::spacing() const { return stackImpl(*this).spacing; }

void StackView::addArrangedSubview(std::shared_ptr<View> view) {
    if (!view) return;
    auto& arranged = stackImpl(*this).arranged;
    std::erase(arranged, view);
    if (view->superview() != this) addSubview(view);
    // addSubview's subviewsChanged() ran before the view was listed, so list it now.
    stackImpl(*this).arranged.push_back(std::move(view));
    impl().queueResize();
}

void StackView::removeArrangedSubview(View& view) {
    std::erase_if(stackImpl(*this).arranged, [&view](const std::shared_ptr<View>& v) { return v.get() == &view; });
    impl().queueResize();
}

const std::vector<std::shared_ptr<View>>& StackView::arrangedSubviews() const { return stackImpl(*this).arranged; }

void StackView::setLayoutMarginsRelativeArrangement(bool relative) {
    stackImpl(*this).marginsRelative = relative;
    impl().queueResize();
}

bool StackView::isLayoutMarginsRelativeArrangement() const { return stackImpl(*this).marginsRelative; }

void StackView::setDirectionalLayoutMargins(const DirectionalEdgeInsets& margins) {
    stackImpl(*this).margins = margins;
    impl().queueResize();
}

const DirectionalEdgeInsets& StackView::directionalLayoutMargins() const { return stackImpl(*this).margins; }

}  // namespace platform
