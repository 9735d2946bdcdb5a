// SPDX-License-Identifier: Apache-2.0
// Plain views, whose GtkConstraintLayout places their subviews, and the
// constraints between anchors that it solves.

#include "platform/view_impl.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// One GtkConstraint to (re)create in a host's layout.
struct HostedConstraint {
    GtkWidget* target;
    GtkConstraintAttribute targetAttribute;
    GtkWidget* source;
    GtkConstraintAttribute sourceAttribute;
    double constant;
};

struct PlainImpl;

// Constraint changes inside activateConstraints() or a hierarchy change are
// applied to each affected layout once, at the end.
int batchDepth = 0;
std::vector<PlainImpl*> dirtyHosts;

struct Batch {
    Batch() { ++batchDepth; }
    ~Batch();
};

bool fillsHeight(const View::Impl& impl) {
    if (impl.kind == ViewKind::Web || impl.kind == ViewKind::Scroll) return true;
    return impl.kind == ViewKind::Plain &&
           std::any_of(impl.subviews.begin(), impl.subviews.end(),
                       [](const auto& subview) { return fillsHeight(subview->impl()); });
}

struct PlainImpl : View::Impl {
    PlainImpl() : Impl(ViewKind::Plain), host(newPlatformWidget(nullptr, "constraint-host")) {
        gtk_widget_set_layout_manager(host, gtk_constraint_layout_new());
        markStructural(host);
        gtk_widget_set_parent(host, widget);
    }
    ~PlainImpl() override {
        std::erase(dirtyHosts, this);
        gtk_widget_unparent(host);
        g_object_unref(host);
    }
    GtkWidget* subviewParent() const override { return host; }
    GtkSizeRequestMode requestMode() const override { return GTK_SIZE_REQUEST_CONSTANT_SIZE; }
    // GtkConstraintLayout weighs its children's sizes only while measuring; when
    // it allocates, a height no constraint fixes is whatever its solver last held.
    // So each subview with content of its own keeps the height that content needs,
    // below the views' own constraints, as content hugging does on the phone; a
    // view with no content height (a web or scroll view, or a plain view holding
    // one) takes what is left. Heights are measured with the view, at the widths
    // last allocated (natural ones at first): constraints changed while allocating
    // would leave the allocation GTK is making invalid. A subview given a new width
    // is measured again in a new layout pass.
    Measure measureContent(GtkOrientation orientation, int forSize) const override {
        updateContentHeights();
        // GtkConstraintLayout reports as natural size whatever its solver last held,
        // which can lie below the minimum it has just solved for. Solving for the
        // minimum first leaves the solver there, so GTK's own measure reports a
        // natural size equal to it: the view is as large as its constraints demand.
        int minimum = 0;
        gtk_layout_manager_measure(gtk_widget_get_layout_manager(host), host, orientation, forSize, &minimum, nullptr,
                                   nullptr, nullptr);
        Measure m = measureChild(host, orientation, forSize);
        // Across, a plain view takes the width its superview's constraints give it.
        // The solver's minimum can come back as the last allocation, so asking
        // for it would keep a widened window from shrinking again.
        if (orientation == GTK_ORIENTATION_HORIZONTAL) return {0, m.minimum};
        return {m.minimum, m.minimum};
    }
    void allocateContent(int width, int height) override {
        measureChild(host, GTK_ORIENTATION_HORIZONTAL, -1);
        GtkAllocation allocation{0, 0, width, height};
        gtk_widget_size_allocate(host, &allocation, -1);
        const bool widthsChanged = std::any_of(contentHeights.begin(), contentHeights.end(), [](const auto& entry) {
            return gtk_widget_get_width(entry.child) != entry.width;
        });
        if (widthsChanged)
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer view) {
                    gtk_widget_queue_resize(GTK_WIDGET(view));
                    return G_SOURCE_REMOVE;
                },
                g_object_ref(widget), g_object_unref);
    }
    void updateContentHeights() const {
        std::vector<ContentHeight> fresh;
        for (const auto& subview : subviews) {
            GtkWidget* child = subview->impl().gtkWidget();
            if (fillsHeight(subview->impl()) || !gtk_widget_get_visible(child)) continue;
            const int width = gtk_widget_get_width(child);
            int minimum = 0;
            gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, width > 0 ? width : -1, &minimum, nullptr, nullptr,
                               nullptr);
            fresh.push_back({child, width, minimum});
        }
        if (fresh == contentHeights) return;
        contentHeights = std::move(fresh);
        const_cast<PlainImpl*>(this)->sync();
    }
    void subviewsChanged() override {
        if (contentHeights.empty()) return;
        contentHeights.clear();  // may name a widget that has left
        markDirty();
    }
    GtkConstraintLayout* layout() const {
        return GTK_CONSTRAINT_LAYOUT(gtk_widget_get_layout_manager(host));
    }

    void host_(const Constraint* key, const HostedConstraint& constraint) {
        hosted.emplace_back(key, constraint);
        markDirty();
    }
    void unhost(const Constraint* key) {
        std::erase_if(hosted, [key](const auto& entry) { return entry.first == key; });
        markDirty();
    }
    void markDirty() {
        if (std::find(dirtyHosts.begin(), dirtyHosts.end(), this) == dirtyHosts.end()) dirtyHosts.push_back(this);
        if (batchDepth == 0) flushDirtyHosts();
    }
    // GTK removes single constraints only while the layout is in a window, so the
    // whole set is replaced; that works rooted or not.
    void sync() {
        GtkConstraintLayout* manager = layout();
        gtk_constraint_layout_remove_all_constraints(manager);
        for (const auto& [key, c] : hosted)
            gtk_constraint_layout_add_constraint(
                manager, gtk_constraint_new(c.target, c.targetAttribute, GTK_CONSTRAINT_RELATION_EQ, c.source,
                                            c.sourceAttribute, 1.0, c.constant, GTK_CONSTRAINT_STRENGTH_REQUIRED));
        for (const auto& [child, width, height] : contentHeights)
            if (gtk_widget_get_parent(child) == host)  // a subview leaving is not yet forgotten
                gtk_constraint_layout_add_constraint(
                    manager, gtk_constraint_new_constant(child, GTK_CONSTRAINT_ATTRIBUTE_HEIGHT,
                                                         GTK_CONSTRAINT_RELATION_EQ, height,
                                                         GTK_CONSTRAINT_STRENGTH_MEDIUM));
    }
    static void flushDirtyHosts() {
        auto hosts = std::move(dirtyHosts);
        dirtyHosts.clear();
        for (PlainImpl* impl : hosts) impl->sync();
    }

    GtkWidget* host;
    std::vector<std::pair<const Constraint*, HostedConstraint>> hosted;
    struct ContentHeight {
        GtkWidget* child;
        int width;
        int height;
        bool operator==(const ContentHeight&) const = default;
    };
    mutable std::vector<ContentHeight> contentHeights;
};

Batch::~Batch() {
    if (--batchDepth == 0) PlainImpl::flushDirtyHosts();
}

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
    Batch batch;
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
        PlainImpl* host = nullptr;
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
        if (parent && parent->impl().kind == ViewKind::Plain)
            return Placement{&static_cast<PlainImpl&>(parent->impl()), a->impl().gtkWidget(), nullptr};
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
    if (ancestor->impl().kind == ViewKind::Scroll && target && source && (*target == nullptr) != (*source == nullptr))
        return std::nullopt;  // a content pin, read by the scroll view itself
    if (ancestor->impl().kind == ViewKind::Plain && target && source)
        return Placement{&static_cast<PlainImpl&>(const_cast<View::Impl&>(ancestor->impl())), *target, *source};
    if (!warned) {
        warned = true;
        g_warning("platform: constraint between views that are neither siblings nor parent and child of a plain "
                  "view is not supported; it is ignored");
    }
    return std::nullopt;
}

void Constraint::Impl::install(const Constraint* self, const Placement& placement) {
    if (placement == placed) return;
    uninstall(self);
    placed = placement;
    if (!placement.host) return;
    placement.host->host_(self, HostedConstraint{placement.target, gtkAttribute(first.attribute()), placement.source,
                                                 second ? gtkAttribute(second->attribute())
                                                        : GTK_CONSTRAINT_ATTRIBUTE_NONE,
                                                 constant});
}

void Constraint::Impl::uninstall(const Constraint* self) {
    if (placed.host) placed.host->unhost(self);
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
    for (View* v : views) {
        v->impl().recomputeFixedSize();
        v->impl().pinsChanged();
    }
}

void activateConstraints(const std::vector<std::shared_ptr<Constraint>>& constraints) {
    Batch batch;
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
