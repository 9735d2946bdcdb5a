// SPDX-License-Identifier: Apache-2.0
// Plain views, the constraints between anchors, and the layout manager that
// solves them among a view's subviews.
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
#include <unordered_map>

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

// Along an axis, subview i has unknowns 2i (its leading or top edge) and 2i+1
// (its width or height); the host's own size is the last unknown, its own
// leading and top edges are 0.
class ConstraintRules : public LayoutRules {
public:
    explicit ConstraintRules(View::Impl& host) : host_(&host) {}

    // Across, the content takes the width it is given and asks for none.
    Measure measure(GtkWidget* widget, GtkOrientation orientation, int forSize) override {
        if (orientation == GTK_ORIENTATION_HORIZONTAL) return {0, size(solve(true, std::nullopt, {}))};
        // A height for no width is asked only where it goes unused (a scrolled
        // window's, for its child's natural size it does not pass on); answering
        // at the natural width would lay every text out once more.
        if (forSize < 0) return {};
        const int height = size(solve(false, std::nullopt, solve(true, forSize, {})));
        // A window's root view takes the window's size, as on the phone, and asks for no minimum.
        if (!host_->superview && GTK_IS_WINDOW(gtk_widget_get_parent(widget))) return {0, height};
        return {height, height};
    }

    void allocate(GtkWidget*, int width, int height) override {
        const auto xs = solve(true, width, {});
        const auto ys = solve(false, height, xs);
        for (size_t i = 0; i < host_->subviews.size(); ++i) {
            GtkWidget* child = host_->subviews[i]->impl().gtkWidget();
            if (!gtk_widget_should_layout(child)) continue;
            GtkAllocation a{static_cast<int>(std::floor(xs[2 * i])), static_cast<int>(std::floor(ys[2 * i])),
                            pixels(xs[2 * i + 1]), pixels(ys[2 * i + 1])};
            gtk_widget_size_allocate(child, &a, -1);
        }
    }

private:
    static int pixels(double size) { return std::max(0, static_cast<int>(std::ceil(size - 1e-6))); }
    static int size(const std::vector<double>& values) { return pixels(values.back()); }

    // Adds an anchor's terms to an equation's row; false if the anchor's view is not here.
    bool addTerms(std::vector<double>& row, const LayoutAnchor& anchor, double sign) const {
        const LayoutAttribute a = anchor.attribute();
        const bool nearEdge = a == LayoutAttribute::Leading || a == LayoutAttribute::Top;
        const bool farEdge = a == LayoutAttribute::Trailing || a == LayoutAttribute::Bottom;
        const View* view = viewOf(anchor);
        if (view == host_->owner) {
            if (!nearEdge) row[row.size() - 2] += sign;
            return true;
        }
        const auto& subviews = host_->subviews;
        auto it = std::find_if(subviews.begin(), subviews.end(), [view](const auto& s) { return s.get() == view; });
        if (it == subviews.end()) return false;
        const size_t i = static_cast<size_t>(it - subviews.begin());
        if (nearEdge || farEdge) row[2 * i] += sign;
        if (!nearEdge) row[2 * i + 1] += sign;
        return true;
    }

    // Every unknown along one axis: the host's size when given, the constraints,
    // each shown subview's own size where it has one (a height at the width xs
    // gives it), then the host's size as small as all that leaves it.
    std::vector<double> solve(bool across, std::optional<int> hostSize, const std::vector<double>& xs) const {
        const auto& subviews = host_->subviews;
        const int unknowns = static_cast<int>(subviews.size()) * 2 + 1;
        LinearSystem system(unknowns);
        auto fix = [&](size_t unknown, double value) {
            std::vector<double> row(unknowns + 1, 0);
            row[unknown] = 1;
            row[unknowns] = value;
            system.add(std::move(row));
        };
        if (hostSize) fix(unknowns - 1, *hostSize);
        // While text grows, a subview's constant height is a floor under its content's.
        std::vector<std::optional<int>> floors(subviews.size());
        const bool grows = !across && textGrows();
        for (const Constraint* c : host_->hosted) {
            const auto& second = c->secondAnchor();
            if (horizontal(c->firstAnchor().attribute()) != across || (second && horizontal(second->attribute()) != across))
                continue;
            if (grows && !second && c->firstAnchor().attribute() == LayoutAttribute::Height) {
                const View* view = viewOf(c->firstAnchor());
                auto it = std::find_if(subviews.begin(), subviews.end(), [view](const auto& s) { return s.get() == view; });
                if (it != subviews.end() && (*it)->impl().hasContentHeight()) {
                    floors[static_cast<size_t>(it - subviews.begin())] = static_cast<int>(std::lround(c->constant()));
                    continue;
                }
            }
            std::vector<double> row(unknowns + 1, 0);
            row[unknowns] = c->constant();
            if (addTerms(row, c->firstAnchor(), 1) && (!second || addTerms(row, *second, -1))) system.add(std::move(row));
        }
        for (size_t i = 0; i < subviews.size(); ++i) {
            const View::Impl& child = subviews[i]->impl();
            if (!gtk_widget_should_layout(child.gtkWidget())) continue;
            if (across) fix(2 * i + 1, measureChild(child.gtkWidget(), GTK_ORIENTATION_HORIZONTAL, -1).natural);
            else if (floors[i])
                fix(2 * i + 1, grownHeight(child.gtkWidget(), *floors[i], pixels(xs[2 * i + 1])).minimum);
            else if (child.hasContentHeight())
                fix(2 * i + 1, measureChild(child.gtkWidget(), GTK_ORIENTATION_VERTICAL, pixels(xs[2 * i + 1])).minimum);
        }
        if (!hostSize) fix(unknowns - 1, 0);
        std::vector<double> values(unknowns);
        for (int k = 0; k < unknowns; ++k) values[k] = system.value(k);
        return values;
    }

    View::Impl* host_;
};

struct PlainImpl : View::Impl {
    PlainImpl() : Impl(ViewKind::Plain, newViewWidget()), rules(makeConstraintRules(*this)) {
        hostsConstraints = true;
        gtk_widget_set_layout_manager(gtkWidget(), newLayoutManager(rules.get()));
    }
    std::unique_ptr<LayoutRules> rules;
};

}  // namespace

std::unique_ptr<LayoutRules> makeConstraintRules(View::Impl& host) { return std::make_unique<ConstraintRules>(host); }

std::shared_ptr<View> View::create() { return std::shared_ptr<View>(new View(std::make_unique<PlainImpl>())); }

namespace {

View* nearestCommonAncestor(View* a, const View* b) {
    for (View* v = a; v; v = v->superview())
        for (const View* w = b; w; w = w->superview())
            if (v == w) return v;
    return nullptr;
}

// Constraints made by the anchors, so activation can hand ownership to the view
// hierarchy (an active constraint stays alive while its views do).
std::unordered_map<const Constraint*, std::weak_ptr<Constraint>>& madeConstraints() {
    static std::unordered_map<const Constraint*, std::weak_ptr<Constraint>> made;
    return made;
}

std::shared_ptr<Constraint> makeConstraint(const LayoutAnchor& first, std::optional<LayoutAnchor> second,
                                           double constant) {
    auto constraint = std::make_shared<Constraint>(first, second, constant);
    madeConstraints()[constraint.get()] = constraint;
    return constraint;
}

}  // namespace

// Re-resolves where the constraints of a moved subtree belong.
void refreshConstraints(View& root) {
    forEachInSubtree(root, [](View& view) {
        for (Constraint* constraint : std::vector(view.impl().constraints)) constraint->setActive(true);
    });
}

// ---- Constraints ----

struct Constraint::Impl {
    Impl(LayoutAnchor first, std::optional<LayoutAnchor> second, double constant)
        : first(first), second(second), constant(constant) {}

    // The view among whose subviews the constraint is solved in the current
    // hierarchy: its items must be that view or its direct subviews.
    View::Impl* hostFor() {
        View* a = viewOf(first);
        if (!second) {
            View* parent = a->superview();
            return parent && parent->impl().hostsConstraints ? &parent->impl() : nullptr;
        }
        View* b = viewOf(*second);
        View* ancestor = nearestCommonAncestor(a, b);
        if (!ancestor) return nullptr;  // not in one hierarchy yet; placed once it is
        auto item = [ancestor](View* v) { return v == ancestor || v->superview() == ancestor; };
        if (ancestor->impl().hostsConstraints && item(a) && item(b)) return &ancestor->impl();
        if (!warned) {
            warned = true;
            g_warning("platform: constraint between views that are neither siblings nor parent and child of a plain "
                      "or scroll view is not supported; it is ignored");
        }
        return nullptr;
    }

    void place(const Constraint* self, View::Impl* newHost) {
        if (newHost == host) return;
        if (host) std::erase(host->hosted, self);
        if (newHost) newHost->hosted.push_back(self);
        for (View::Impl* changed : {host, newHost})
            if (changed) gtk_widget_queue_resize(changed->subviewParent());
        host = newHost;
    }

    LayoutAnchor first;
    std::optional<LayoutAnchor> second;
    double constant;
    bool active = false;
    bool warned = false;
    View::Impl* host = nullptr;
};

Constraint::Constraint(LayoutAnchor first, std::optional<LayoutAnchor> second, double constant)
    : impl_(std::make_unique<Impl>(first, second, constant)) {}

Constraint::~Constraint() {
    setActive(false);
    madeConstraints().erase(this);
}

const LayoutAnchor& Constraint::firstAnchor() const { return impl_->first; }

const std::optional<LayoutAnchor>& Constraint::secondAnchor() const { return impl_->second; }

double Constraint::constant() const { return impl_->constant; }

bool Constraint::isActive() const { return impl_->active; }

// Activating an active constraint re-resolves its place in the hierarchy; the
// view code relies on that after moving a subtree.
void Constraint::setActive(bool active) {
    View* firstView = viewOf(impl_->first);
    std::vector<View*> views{firstView};
    if (impl_->second && viewOf(*impl_->second) != firstView) views.push_back(viewOf(*impl_->second));

    std::shared_ptr<Constraint> keepAlive;
    if (active) {
        if (!impl_->active) {
            impl_->active = true;
            for (View* v : views) v->impl().constraints.push_back(this);
            auto made = madeConstraints().find(this);
            if (made != madeConstraints().end())
                if (auto self = made->second.lock()) firstView->impl().ownedConstraints.push_back(std::move(self));
        }
        impl_->place(this, impl_->hostFor());
    } else {
        if (!impl_->active) return;
        impl_->active = false;
        impl_->place(this, nullptr);
        for (View* v : views) std::erase(v->impl().constraints, this);
        auto& owned = firstView->impl().ownedConstraints;
        auto it = std::find_if(owned.begin(), owned.end(), [this](const auto& c) { return c.get() == this; });
        if (it != owned.end()) {
            // Released when this call ends, not in the middle of it.
            keepAlive = std::move(*it);
            owned.erase(it);
        }
    }
    for (View* v : views) v->impl().recomputeFixedSize();
}

void activateConstraints(const std::vector<std::shared_ptr<Constraint>>& constraints) {
    for (const auto& constraint : constraints)
        if (constraint) constraint->setActive(true);
}

std::shared_ptr<Constraint> LayoutXAxisAnchor::constraintEqualTo(const LayoutXAxisAnchor& other,
                                                                 double constant) const {
    return makeConstraint(*this, other, constant);
}

std::shared_ptr<Constraint> LayoutYAxisAnchor::constraintEqualTo(const LayoutYAxisAnchor& other,
                                                                 double constant) const {
    return makeConstraint(*this, other, constant);
}

std::shared_ptr<Constraint> LayoutDimension::constraintEqualTo(const LayoutDimension& other, double constant) const {
    return makeConstraint(*this, other, constant);
}

std::shared_ptr<Constraint> LayoutDimension::constraintEqualToConstant(double constant) const {
    return makeConstraint(*this, std::nullopt, constant);
}

}  // namespace platform
