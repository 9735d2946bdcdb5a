// SPDX-License-Identifier: Apache-2.0
// Plain views, the constraints between anchors, and the layout that solves them
// among the subviews of a plain or scroll view for its layout manager.
//
// GtkConstraintLayout would solve these equations too, but it measures each
// child once, through gtk_widget_get_preferred_size(), so a text that wraps
// gets the height it needs at its minimum width, one word a line, as a
// required bound; and a height no constraint fixes is whatever its solver last
// held. Every constraint here is an equality along one axis, so the layout
// solves them itself, the horizontal axis first: each subview is then measured
// for its height at the width it is given, in GTK's own measure and allocate.

#include "platform/view_impl.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform {

namespace {

// Linear equalities over a few unknowns, kept in reduced row echelon form: an
// equation that contradicts those before it is not taken; unknowns no equation
// fixes are 0.
class LinearSystem {
public:
    explicit LinearSystem(int unknowns) : unknowns_(unknowns) {}

    // sum of coefficient * unknown = constant
    bool add(std::vector<double> row) {
        for (size_t r = 0; r < rows_.size(); ++r)
            if (const double f = row[pivots_[r]]; f != 0)
                for (int k = 0; k <= unknowns_; ++k) row[k] -= f * rows_[r][k];
        int pivot = -1;
        double largest = 1e-9;
        for (int k = 0; k < unknowns_; ++k)
            if (std::abs(row[k]) > largest) largest = std::abs(row[pivot = k]);
        if (pivot < 0) return std::abs(row[unknowns_]) < 1e-6;
        const double p = row[pivot];
        for (double& v : row) v /= p;
        for (auto& other : rows_)
            if (const double f = other[pivot]; f != 0)
                for (int k = 0; k <= unknowns_; ++k) other[k] -= f * row[k];
        rows_.push_back(std::move(row));
        pivots_.push_back(pivot);
        return true;
    }

    double value(int unknown) const {
        for (size_t r = 0; r < rows_.size(); ++r)
            if (pivots_[r] == unknown) return rows_[r][unknowns_];
        return 0;
    }

private:
    int unknowns_;
    std::vector<std::vector<double>> rows_;
    std::vector<int> pivots_;
};

bool horizontal(LayoutAttribute a) {
    return a == LayoutAttribute::Leading || a == LayoutAttribute::Trailing || a == LayoutAttribute::Width;
}

int pixels(double size) { return std::max(0, static_cast<int>(std::ceil(size - 1e-6))); }

// The view's place among the subviews; their count if it is none of them.
size_t indexOf(const std::vector<std::shared_ptr<View>>& subviews, const View* view) {
    return static_cast<size_t>(
        std::find_if(subviews.begin(), subviews.end(), [view](const auto& s) { return s.get() == view; }) -
        subviews.begin());
}

// Along an axis, subview i has unknowns 2i (its leading or top edge) and 2i+1
// (its width or height); the host's own size is the last unknown, its own
// leading and top edges are 0.

// Adds an anchor's terms to an equation's row; false if the anchor's view is not here.
bool addTerms(const ConstraintHost& host, std::vector<double>& row, const LayoutAnchor& anchor, double sign) {
    const LayoutAttribute a = anchor.attribute();
    const bool nearEdge = a == LayoutAttribute::Leading || a == LayoutAttribute::Top;
    const bool farEdge = a == LayoutAttribute::Trailing || a == LayoutAttribute::Bottom;
    const View* view = viewOf(anchor);
    if (view == host.owner) {
        if (!nearEdge) row[row.size() - 2] += sign;
        return true;
    }
    const size_t i = indexOf(host.subviews, view);
    if (i == host.subviews.size()) return false;
    if (nearEdge || farEdge) row[2 * i] += sign;
    if (!nearEdge) row[2 * i + 1] += sign;
    return true;
}

// Every unknown along one axis: the host's size when given, the constraints,
// each shown subview's own size where it has one (a height at the width xs
// gives it), then the host's size as small as all that leaves it.
std::vector<double> solve(const ConstraintHost& host, const std::vector<const Constraint*>& constraints, bool across,
                          std::optional<int> hostSize, const std::vector<double>& xs) {
    const auto& subviews = host.subviews;
    const int unknowns = static_cast<int>(subviews.size()) * 2 + 1;
    LinearSystem system(unknowns);
    auto fix = [&](size_t unknown, double value) {
        std::vector<double> row(unknowns + 1, 0);
        row[unknown] = 1;
        row[unknowns] = value;
        system.add(std::move(row));
    };
    if (hostSize) fix(unknowns - 1, *hostSize);
    const bool grows = !across && textGrows();
    for (const Constraint* c : constraints) {
        const auto& second = c->secondAnchor();
        if (horizontal(c->firstAnchor().attribute()) != across || (second && horizontal(second->attribute()) != across))
            continue;
        std::vector<double> row(unknowns + 1, 0);
        row[unknowns] = c->constant();
        // While text grows, a subview's constant height is a floor under its content's.
        if (grows && !second) {
            const size_t i = indexOf(subviews, viewOf(c->firstAnchor()));
            const View::Impl& child = subviews[i]->impl();
            if (child.hasContentHeight())
                row[unknowns] = grownHeight(child.gtkWidget(), static_cast<int>(std::lround(c->constant())),
                                            pixels(xs[2 * i + 1])).minimum;
        }
        if (addTerms(host, row, c->firstAnchor(), 1) && (!second || addTerms(host, row, *second, -1)))
            system.add(std::move(row));
    }
    for (size_t i = 0; i < subviews.size(); ++i) {
        const View::Impl& child = subviews[i]->impl();
        if (!gtk_widget_should_layout(child.gtkWidget())) continue;
        if (across) fix(2 * i + 1, measureChild(child.gtkWidget(), GTK_ORIENTATION_HORIZONTAL, -1).natural);
        else if (child.hasContentHeight() && !(grows && child.fixedSize(1)))
            fix(2 * i + 1, measureChild(child.gtkWidget(), GTK_ORIENTATION_VERTICAL, pixels(xs[2 * i + 1])).minimum);
    }
    if (!hostSize) fix(unknowns - 1, 0);
    std::vector<double> values(unknowns);
    for (int k = 0; k < unknowns; ++k) values[k] = system.value(k);
    return values;
}

}  // namespace

// Across, the content takes the width it is given and asks for none.
Measure ConstraintHost::measure(GtkOrientation orientation, int forSize) {
    if (orientation == GTK_ORIENTATION_HORIZONTAL)
        return {0, pixels(solve(*this, hosted(), true, std::nullopt, {}).back())};
    // A height for no width is asked only where it goes unused (a scrolled
    // window's, for its child's natural size it does not pass on); answering
    // at the natural width would lay every text out once more.
    if (forSize < 0) return {};
    const auto constraints = hosted();
    const auto xs = solve(*this, constraints, true, forSize, {});
    const int height = pixels(solve(*this, constraints, false, std::nullopt, xs).back());
    // A window's root view takes the window's size, as on the phone, and asks for no minimum.
    if (!superview && GTK_IS_WINDOW(gtk_widget_get_parent(subviewParent()))) return {0, height};
    return {height, height};
}

void ConstraintHost::allocate(int width, int height) {
    const auto constraints = hosted();
    const auto xs = solve(*this, constraints, true, width, {});
    const auto ys = solve(*this, constraints, false, height, xs);
    for (size_t i = 0; i < subviews.size(); ++i) {
        GtkWidget* child = subviews[i]->impl().gtkWidget();
        if (!gtk_widget_should_layout(child)) continue;
        GtkAllocation a{static_cast<int>(std::floor(xs[2 * i])), static_cast<int>(std::floor(ys[2 * i])),
                        pixels(xs[2 * i + 1]), pixels(ys[2 * i + 1])};
        gtk_widget_size_allocate(child, &a, -1);
    }
}

std::shared_ptr<View> View::create() {
    auto view = std::shared_ptr<View>(new View(std::make_unique<ConstraintHost>(ViewKind::Plain, newViewWidget())));
    view->impl().layOutSubviewsIn(view->impl().gtkWidget());
    return view;
}

namespace {

const View* nearestCommonAncestor(const View* a, const View* b) {
    for (const View* v = a; v; v = v->superview())
        for (const View* w = b; w; w = w->superview())
            if (v == w) return v;
    return nullptr;
}

// The view a constraint is solved by in the hierarchy as it is now: the
// superview of both items, or the item that is the other's superview; a
// constant size is solved by the superview of its item. Null if none is.
View* solvingView(const Constraint& c) {
    View* a = viewOf(c.firstAnchor());
    if (!c.secondAnchor()) return a->superview();
    View* b = viewOf(*c.secondAnchor());
    if (a->superview() == b) return b;
    if (b->superview() == a) return a;
    return a->superview() == b->superview() ? a->superview() : nullptr;
}

}  // namespace

// Found at each layout, so a moved subtree needs no bookkeeping. Every
// constraint solved here names a subview; one between two subviews is counted
// at its first item.
std::vector<const Constraint*> ConstraintHost::hosted() const {
    std::vector<const Constraint*> result;
    for (const auto& subview : subviews)
        for (const auto& c : subview->impl().constraints) {
            const View* solver = solvingView(*c);
            const View* first = viewOf(c->firstAnchor());
            if (solver == owner && (first == subview.get() || first == owner)) result.push_back(c.get());
            else if (c->secondAnchor() && !c->warned_ &&
                     (solver ? !dynamic_cast<const ConstraintHost*>(&solver->impl())
                             : nearestCommonAncestor(first, viewOf(*c->secondAnchor())) != nullptr)) {
                c->warned_ = true;
                g_warning("platform: constraint between views that are neither siblings nor parent and child of a "
                          "plain or scroll view is not supported; it is ignored");
            }
        }
    return result;
}

// ---- Constraints ----

void Constraint::setActive(bool active) {
    // Held until this call ends: the views' lists may hold the last reference.
    const std::shared_ptr<Constraint> self = weak_from_this().lock();
    if (active == active_ || !self) return;
    active_ = active;
    std::vector<View*> views{viewOf(first_)};
    if (second_ && viewOf(*second_) != views[0]) views.push_back(viewOf(*second_));
    for (View* v : views) {
        auto& list = v->impl().constraints;
        if (active) list.push_back(self);
        else std::erase(list, self);
        // The view that solves it is one of them or above them, so a resize reaches it.
        v->impl().queueResize();
    }
}

void activateConstraints(const std::vector<std::shared_ptr<Constraint>>& constraints) {
    for (const auto& constraint : constraints)
        if (constraint) constraint->setActive(true);
}

std::shared_ptr<Constraint> LayoutAnchor::constraintTo(std::optional<LayoutAnchor> other, double constant) const {
    return std::make_shared<Constraint>(*this, other, constant);
}

}  // namespace platform
