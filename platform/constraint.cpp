// SPDX-License-Identifier: Apache-2.0
// Constraint hosts (the layout of a plain view, and of a scroll view's content),
// plain views, and the constraints between anchors that GtkConstraintLayout solves.

#include "platform/view_impl.h"

#include <algorithm>
#include <unordered_map>

namespace platform {

namespace {

// Hosts with constraint changes not yet handed to their layout.
int batchDepth = 0;
std::vector<ConstraintHost*> dirtyHosts;

bool fillsHeight(const View::Impl& impl) {
    if (impl.kind == ViewKind::Web || impl.kind == ViewKind::Scroll) return true;
    return impl.kind == ViewKind::Plain &&
           std::any_of(impl.subviews.begin(), impl.subviews.end(),
                       [](const auto& subview) { return fillsHeight(subview->impl()); });
}

struct PlainImpl : View::Impl {
    PlainImpl() : Impl(ViewKind::Plain), host(*this) {
        constraintHost = &host;
        gtk_widget_set_parent(host.widget(), widget);
    }
    ~PlainImpl() override { gtk_widget_unparent(host.widget()); }
    GtkWidget* subviewParent() const override { return host.widget(); }
    GtkSizeRequestMode contentRequestMode() const override { return GTK_SIZE_REQUEST_CONSTANT_SIZE; }
    Measure measureContent(GtkOrientation orientation, int forSize) const override {
        return host.measure(orientation, forSize);
    }
    void allocateContent(int width, int height) override { host.allocate(width, height); }
    // Finding out would solve the constraints again in the middle of an allocation.
    bool heightChangesAt(int, int) const override { return true; }
    void subviewsChanged() override { host.subviewsChanged(); }

    ConstraintHost host;
};

}  // namespace

ConstraintHost::ConstraintHost(View::Impl& view)
    : view_(&view), host_(newPlatformWidget(nullptr, "constraint-host")) {
    gtk_widget_set_layout_manager(host_, gtk_constraint_layout_new());
    markStructural(host_);
}

ConstraintHost::~ConstraintHost() {
    std::erase(dirtyHosts, this);
    g_object_unref(host_);
}

ConstraintHost::Batch::Batch() { ++batchDepth; }

ConstraintHost::Batch::~Batch() {
    if (--batchDepth == 0) flushDirty();
}

void ConstraintHost::add(const Constraint* key, const HostedConstraint& constraint) {
    hosted_.emplace_back(key, constraint);
    markDirty();
}

void ConstraintHost::remove(const Constraint* key) {
    std::erase_if(hosted_, [key](const auto& entry) { return entry.first == key; });
    markDirty();
}

void ConstraintHost::subviewsChanged() {
    if (contentHeights_.empty()) return;
    contentHeights_.clear();  // may name a widget that has left
    markDirty();
}

Measure ConstraintHost::measure(GtkOrientation orientation, int forSize) const {
    updateContentHeights();
    // GtkConstraintLayout reports as natural size whatever its solver last held,
    // which can lie below the minimum it has just solved for. Solving for the
    // minimum first leaves the solver there, so GTK's own measure reports a
    // natural size equal to it.
    int minimum = 0;
    gtk_layout_manager_measure(gtk_widget_get_layout_manager(host_), host_, orientation, forSize, &minimum, nullptr,
                               nullptr, nullptr);
    const Measure m = measureChild(host_, orientation, forSize);
    // Across, the content takes the width its superview gives it. The solver's
    // minimum can come back as the last allocation, so asking for it would keep
    // a widened window from shrinking again.
    if (orientation == GTK_ORIENTATION_HORIZONTAL) return {0, m.minimum};
    return {m.minimum, m.minimum};
}

void ConstraintHost::allocate(int width, int height) {
    measureChild(host_, GTK_ORIENTATION_HORIZONTAL, -1);
    GtkAllocation allocation{0, 0, width, height};
    gtk_widget_size_allocate(host_, &allocation, -1);
}

// Heights are measured with the host (a subview measures its height at the
// width it was last given): constraints changed while allocating would leave
// the allocation GTK is making invalid.
void ConstraintHost::updateContentHeights() const {
    std::vector<ContentHeight> fresh;
    for (const auto& subview : view_->subviews) {
        GtkWidget* child = subview->impl().gtkWidget();
        if (fillsHeight(subview->impl()) || !gtk_widget_get_visible(child)) continue;
        int minimum = 0;
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, &minimum, nullptr, nullptr, nullptr);
        fresh.push_back({child, minimum});
    }
    if (fresh == contentHeights_) return;
    contentHeights_ = std::move(fresh);
    const_cast<ConstraintHost*>(this)->sync();
}

void ConstraintHost::markDirty() {
    if (std::find(dirtyHosts.begin(), dirtyHosts.end(), this) == dirtyHosts.end()) dirtyHosts.push_back(this);
    if (batchDepth == 0) flushDirty();
}

// GTK removes single constraints only while the layout is in a window, so the
// whole set is replaced; that works rooted or not.
void ConstraintHost::sync() {
    auto* layout = GTK_CONSTRAINT_LAYOUT(gtk_widget_get_layout_manager(host_));
    gtk_constraint_layout_remove_all_constraints(layout);
    for (const auto& [key, c] : hosted_)
        gtk_constraint_layout_add_constraint(
            layout, gtk_constraint_new(c.target, c.targetAttribute, GTK_CONSTRAINT_RELATION_EQ, c.source,
                                       c.sourceAttribute, 1.0, c.constant, GTK_CONSTRAINT_STRENGTH_REQUIRED));
    for (const auto& [child, height] : contentHeights_)
        if (gtk_widget_get_parent(child) == host_)  // a subview leaving is not yet forgotten
            gtk_constraint_layout_add_constraint(
                layout, gtk_constraint_new_constant(child, GTK_CONSTRAINT_ATTRIBUTE_HEIGHT, GTK_CONSTRAINT_RELATION_EQ,
                                                    height, GTK_CONSTRAINT_STRENGTH_MEDIUM));
}

void ConstraintHost::flushDirty() {
    auto hosts = std::move(dirtyHosts);
    dirtyHosts.clear();
    for (ConstraintHost* host : hosts) host->sync();
}

namespace {

bool isAncestor(const View* ancestor, const View* view) {
    for (const View* v = view; v; v = v->superview())
        if (v == ancestor) return true;
    return false;
}

const View* nearestCommonAncestor(const View* a, const View* b) {
    for (const View* v = a; v; v = v->superview())
        if (isAncestor(v, b)) return v;
    return nullptr;
}

GtkConstraintAttribute gtkAttribute(LayoutAttribute attribute) {
    switch (attribute) {
        case LayoutAttribute::Top: return GTK_CONSTRAINT_ATTRIBUTE_TOP;
        case LayoutAttribute::Bottom: return GTK_CONSTRAINT_ATTRIBUTE_BOTTOM;
        case LayoutAttribute::Leading: return GTK_CONSTRAINT_ATTRIBUTE_START;
        case LayoutAttribute::Trailing: return GTK_CONSTRAINT_ATTRIBUTE_END;
        case LayoutAttribute::Width: return GTK_CONSTRAINT_ATTRIBUTE_WIDTH;
        case LayoutAttribute::Height: return GTK_CONSTRAINT_ATTRIBUTE_HEIGHT;
    }
    return GTK_CONSTRAINT_ATTRIBUTE_NONE;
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
    ConstraintHost::Batch batch;
    forEachInSubtree(root, [](View& view) {
        for (Constraint* constraint : std::vector(view.impl().constraints)) constraint->setActive(true);
    });
}

std::shared_ptr<View> View::create() { return std::shared_ptr<View>(new View(std::make_unique<PlainImpl>())); }

// ---- Constraints ----

struct Constraint::Impl {
    Impl(LayoutAnchor first, std::optional<LayoutAnchor> second, double constant)
        : first(first), second(second), constant(constant) {}

    // Where the constraint should live in the current hierarchy.
    struct Placement {
        ConstraintHost* host = nullptr;
        GtkWidget* target = nullptr;
        GtkWidget* source = nullptr;
        bool operator==(const Placement&) const = default;
    };

    std::optional<Placement> placementFor(Constraint& self);
    void install(const Constraint* self, const Placement& placement);
    void uninstall(const Constraint* self);

    LayoutAnchor first;
    std::optional<LayoutAnchor> second;
    double constant;
    bool active = false;
    bool warned = false;
    Placement placed;
};

std::optional<Constraint::Impl::Placement> Constraint::Impl::placementFor(Constraint&) {
    View* a = viewOf(first);
    // A constant size: the view's own measure reports it (see recomputeFixedSize);
    // a constraint-laid-out superview also gets it as a required equation.
    if (!second) {
        View* parent = a->superview();
        if (parent && parent->impl().constraintHost)
            return Placement{parent->impl().constraintHost, a->impl().gtkWidget(), nullptr};
        return std::nullopt;
    }
    View* b = viewOf(*second);
    const View* ancestor = nearestCommonAncestor(a, b);
    if (!ancestor) return std::nullopt;  // not in one hierarchy yet; placed once it is
    auto itemWidget = [ancestor](View* v) -> std::optional<GtkWidget*> {
        if (v == ancestor) return nullptr;
        if (v->superview() == ancestor) return v->impl().gtkWidget();
        return std::nullopt;
    };
    auto target = itemWidget(a);
    auto source = itemWidget(b);
    // In a scroll view, the view's own edges and width are those of the content.
    if (ancestor->impl().constraintHost && target && source)
        return Placement{ancestor->impl().constraintHost, *target, *source};
    if (!warned) {
        warned = true;
        g_warning("platform: constraint between views that are neither siblings nor parent and child of a plain "
                  "or scroll view is not supported; it is ignored");
    }
    return std::nullopt;
}

void Constraint::Impl::install(const Constraint* self, const Placement& placement) {
    if (placement == placed) return;
    uninstall(self);
    placed = placement;
    if (!placement.host) return;
    placement.host->add(self, HostedConstraint{placement.target, gtkAttribute(first.attribute()), placement.source,
                                               second ? gtkAttribute(second->attribute())
                                                      : GTK_CONSTRAINT_ATTRIBUTE_NONE,
                                               constant});
}

void Constraint::Impl::uninstall(const Constraint* self) {
    if (placed.host) placed.host->remove(self);
    placed = Placement{};
}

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
        auto placement = impl_->placementFor(*this);
        impl_->install(this, placement.value_or(Impl::Placement{}));
    } else {
        if (!impl_->active) return;
        impl_->active = false;
        impl_->uninstall(this);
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
    ConstraintHost::Batch batch;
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
