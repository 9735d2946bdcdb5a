// SPDX-License-Identifier: Apache-2.0
// Views, layers, constraints and the one widget class behind every view.

#include "platform/view_impl.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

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
    // GtkConstraintLayout reports as natural size whatever its solver last held,
    // which can lie below the minimum it has just solved for. Solving for the
    // minimum first leaves the solver there, so GTK's own measure reports a
    // natural size equal to it: the view is as large as its constraints demand.
    Measure measureContent(GtkOrientation orientation, int forSize) const override {
        GtkWidget* child = subviewParent();
        int minimum = 0;
        gtk_layout_manager_measure(gtk_widget_get_layout_manager(child), child, orientation, forSize, &minimum, nullptr,
                                   nullptr, nullptr);
        Measure m = measureChild(child, orientation, forSize);
        // Across, a plain view takes the width its superview's constraints give it.
        // The solver's minimum can come back as the last allocation, so asking
        // for it would keep a widened window from shrinking again.
        if (orientation == GTK_ORIENTATION_HORIZONTAL) return {0, m.minimum};
        return {m.minimum, m.minimum};
    }
    void allocateContent(int width, int height) override {
        GtkWidget* child = subviewParent();
        measureChild(child, GTK_ORIENTATION_HORIZONTAL, -1);
        GtkAllocation allocation{0, 0, width, height};
        gtk_widget_size_allocate(child, &allocation, -1);
    }
    GtkConstraintLayout* layout() const {
        return GTK_CONSTRAINT_LAYOUT(gtk_widget_get_layout_manager(subviewParent()));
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
    }
    static void flushDirtyHosts() {
        auto hosts = std::move(dirtyHosts);
        dirtyHosts.clear();
        for (PlainImpl* impl : hosts) impl->sync();
    }

    GtkWidget* host;
    std::vector<std::pair<const Constraint*, HostedConstraint>> hosted;
};

Batch::~Batch() {
    if (--batchDepth == 0) PlainImpl::flushDirtyHosts();
}

View* viewOf(const LayoutAnchor& anchor) { return &anchor.item().owningView(); }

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

void forEachInSubtree(View& view, const std::function<void(View&)>& visit) {
    visit(view);
    for (auto& subview : std::vector(view.subviews())) forEachInSubtree(*subview, visit);
}

// Re-resolves where the constraints of a moved subtree belong.
void refreshConstraints(View& root) {
    Batch batch;
    forEachInSubtree(root, [](View& view) {
        for (Constraint* constraint : std::vector(view.impl().constraints)) constraint->setActive(true);
    });
}

}  // namespace

// ---- Colours and fonts ----

Color Color::rgb(int red, int green, int blue, double alpha) {
    return Color{red / 255.0, green / 255.0, blue / 255.0, alpha};
}

Color Color::white() { return Color{1, 1, 1, 1}; }

Color Color::withAlphaComponent(double newAlpha) const { return Color{red, green, blue, newAlpha}; }

Font Font::systemFont(double pointSize, FontWeight weight) { return Font{Design::System, pointSize, weight}; }

Font Font::monospacedSystemFont(double pointSize, FontWeight weight) {
    return Font{Design::Monospaced, pointSize, weight};
}

// GTK's own widgets inside views take their look from the views (background,
// border and ring are drawn by the view's widget), not from the theme.
void installPlatformStyle() {
    static const bool installed = [] {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, "button.hpc { all: unset; padding: 6px 0; }", -1);
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(provider);
        return true;
    }();
    (void)installed;
}

Color systemTintColor() { return Color::rgb(0, 122, 255, 1); }

GdkRGBA toRgba(const Color& color) {
    return GdkRGBA{static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
                   static_cast<float>(color.alpha)};
}

// ---- Layout helpers ----

Measure measureChild(GtkWidget* child, GtkOrientation orientation, int forSize) {
    if (forSize >= 0) {
        int opposite = 0;
        gtk_widget_measure(child,
                           orientation == GTK_ORIENTATION_HORIZONTAL ? GTK_ORIENTATION_VERTICAL
                                                                     : GTK_ORIENTATION_HORIZONTAL,
                           -1, &opposite, nullptr, nullptr, nullptr);
        forSize = std::max(forSize, opposite);
    }
    Measure m;
    gtk_widget_measure(child, orientation, forSize, &m.minimum, &m.natural, nullptr, nullptr);
    return m;
}

void allocateLoose(GtkWidget* child) {
    GtkRequisition natural;
    gtk_widget_get_preferred_size(child, nullptr, &natural);
    GtkAllocation allocation{0, 0, natural.width, natural.height};
    gtk_widget_size_allocate(child, &allocation, -1);
}

// ---- The platform's widget class ----

namespace {

struct PlatformWidget {
    GtkWidget parent;
    WidgetHooks* hooks;
};

GtkWidgetClass* widgetParentClass = nullptr;

WidgetHooks* hooksOfInstance(GtkWidget* widget) { return reinterpret_cast<PlatformWidget*>(widget)->hooks; }

GtkSizeRequestMode platformRequestMode(GtkWidget* widget) {
    WidgetHooks* hooks = hooksOfInstance(widget);
    return hooks ? hooks->requestMode() : widgetParentClass->get_request_mode(widget);
}

void platformMeasure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural,
                     int* minimumBaseline, int* naturalBaseline) {
    WidgetHooks* hooks = hooksOfInstance(widget);
    if (!hooks) {
        widgetParentClass->measure(widget, orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        return;
    }
    const Measure m = hooks->measure(orientation, forSize);
    *minimum = m.minimum;
    *natural = m.natural;
    *minimumBaseline = *naturalBaseline = -1;
}

void platformAllocate(GtkWidget* widget, int width, int height, int baseline) {
    if (WidgetHooks* hooks = hooksOfInstance(widget)) hooks->allocate(width, height);
    else widgetParentClass->size_allocate(widget, width, height, baseline);
}

void platformSnapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    if (WidgetHooks* hooks = hooksOfInstance(widget)) hooks->snapshot(widget, snapshot);
    else widgetParentClass->snapshot(widget, snapshot);
}

GType platformWidgetType() {
    static const GType type = g_type_register_static_simple(
        GTK_TYPE_WIDGET, "HpcView", sizeof(GtkWidgetClass),
        [](gpointer klass, gpointer) {
            widgetParentClass = GTK_WIDGET_CLASS(g_type_class_peek_parent(klass));
            auto* widgetClass = GTK_WIDGET_CLASS(klass);
            widgetClass->get_request_mode = platformRequestMode;
            widgetClass->measure = platformMeasure;
            widgetClass->size_allocate = platformAllocate;
            widgetClass->snapshot = platformSnapshot;
            gtk_widget_class_set_css_name(widgetClass, "view");
        },
        sizeof(PlatformWidget), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

}  // namespace

void WidgetHooks::snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        gtk_widget_snapshot_child(widget, child, snapshot);
}

GtkWidget* newPlatformWidget(WidgetHooks* hooks, const char* cssClass) {
    GtkWidget* widget = GTK_WIDGET(g_object_ref_sink(g_object_new(platformWidgetType(), nullptr)));
    reinterpret_cast<PlatformWidget*>(widget)->hooks = hooks;
    gtk_widget_add_css_class(widget, cssClass);
    return widget;
}

WidgetHooks* hooksOf(GtkWidget* widget) {
    return G_TYPE_CHECK_INSTANCE_TYPE(widget, platformWidgetType()) ? hooksOfInstance(widget) : nullptr;
}

void detachHooks(GtkWidget* widget) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, platformWidgetType()))
        reinterpret_cast<PlatformWidget*>(widget)->hooks = nullptr;
}

void markStructural(GtkWidget* widget) {
    g_object_set(widget, "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr);
}

Measure View::Impl::measure(GtkOrientation orientation, int forSize) const {
    const int axis = orientation == GTK_ORIENTATION_HORIZONTAL ? 0 : 1;
    if (fixedSize[axis]) return {*fixedSize[axis], *fixedSize[axis]};
    if (fixedSize[1 - axis]) forSize = *fixedSize[1 - axis];
    Measure m = measureContent(orientation, forSize);
    m.minimum = std::max(0, m.minimum);
    m.natural = std::max(m.minimum, m.natural);
    // A window's root view takes the window's size, as on the phone, and asks
    // for no minimum. Once GtkConstraintLayout has allocated a layout, its
    // solved minimum can come back as that allocation, so any size the window
    // was once given would become the smallest it could be made.
    if (!superview && GTK_IS_WINDOW(gtk_widget_get_parent(widget))) m.minimum = 0;
    return m;
}

void View::Impl::snapshot(GtkWidget* self, GtkSnapshot* snapshot) {
    const Layer& layer = owner->layer();
    const float width = static_cast<float>(gtk_widget_get_width(self));
    const float height = static_cast<float>(gtk_widget_get_height(self));
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
    const float radius =
        std::clamp(static_cast<float>(layer.cornerRadius()), 0.0f, std::min(width, height) / 2);
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &bounds, radius);

    if (background && background->alpha > 0) {
        const GdkRGBA color = toRgba(*background);
        if (radius > 0) {
            gtk_snapshot_push_rounded_clip(snapshot, &rounded);
            gtk_snapshot_append_color(snapshot, &color, &bounds);
            gtk_snapshot_pop(snapshot);
        } else {
            gtk_snapshot_append_color(snapshot, &color, &bounds);
        }
    }
    WidgetHooks::snapshot(self, snapshot);
    // The border lies above the content, as a layer border does.
    if (layer.borderWidth() > 0) {
        const float w = static_cast<float>(layer.borderWidth());
        const GdkRGBA color = toRgba(layer.borderColor().value_or(Color{0, 0, 0, 1}));
        const float widths[4] = {w, w, w, w};
        const GdkRGBA colors[4] = {color, color, color, color};
        gtk_snapshot_append_border(snapshot, &rounded, widths, colors);
    }
    // The keyboard focus ring, inside the edges so no neighbour clips it; drawn
    // only while focus is visible, so a screen no key has touched keeps its pixels.
    if (gtk_widget_has_visible_focus(accessibleWidget())) {
        constexpr float ring = 2;
        const GdkRGBA color = toRgba(owner->tintColor().withAlphaComponent(1));
        const float widths[4] = {ring, ring, ring, ring};
        const GdkRGBA colors[4] = {color, color, color, color};
        gtk_snapshot_append_border(snapshot, &rounded, widths, colors);
    }
}

// ---- View::Impl ----

namespace {
const char* cssClassOf(ViewKind kind) {
    switch (kind) {
        case ViewKind::Plain: return "plain";
        case ViewKind::Label: return "label";
        case ViewKind::Button: return "button";
        case ViewKind::Stack: return "stack";
        case ViewKind::Scroll: return "scroll";
        case ViewKind::Web: return "web";
    }
    return "plain";
}
}  // namespace

// Assistive technology sees the GTK labels and buttons inside; a view's own
// widget is structure without a name (any other role would be announced by its
// type name). The role can be set only before the accessible context exists.
View::Impl::Impl(ViewKind kind) : kind(kind), widget(newPlatformWidget(this, cssClassOf(kind))) {
    markStructural(widget);
}

View::Impl::~Impl() {
    detachHooks(widget);
    g_object_unref(widget);
}

GtkWidget* View::Impl::gtkWidget() const { return widget; }

GtkWidget* View::Impl::subviewParent() const { return gtkWidget(); }

Measure View::Impl::measureContent(GtkOrientation, int) const { return {}; }

void View::Impl::allocateContent(int, int) {
    for (auto& subview : subviews) allocateLoose(subview->impl().gtkWidget());
}

void View::Impl::queueResize() const { gtk_widget_queue_resize(gtkWidget()); }

void View::Impl::queueDraw() const { gtk_widget_queue_draw(gtkWidget()); }

void View::Impl::recomputeFixedSize() {
    std::array<std::optional<int>, 2> fixed;
    for (Constraint* c : constraints) {
        if (c->secondAnchor() || viewOf(c->firstAnchor()) != owner) continue;
        const int value = static_cast<int>(std::lround(std::max(0.0, c->constant())));
        if (c->firstAnchor().attribute() == LayoutAttribute::Width) fixed[0] = value;
        if (c->firstAnchor().attribute() == LayoutAttribute::Height) fixed[1] = value;
    }
    if (fixed != fixedSize) {
        fixedSize = fixed;
        queueResize();
    }
}

// ---- View ----

std::shared_ptr<View> View::create() { return std::shared_ptr<View>(new View(std::make_unique<PlainImpl>())); }

View::View(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }

View::~View() {
    for (Constraint* constraint : std::vector(impl_->constraints)) constraint->setActive(false);
    // Subviews that others still hold live on, detached.
    for (auto& subview : std::vector(impl_->subviews)) subview->removeFromSuperview();
    impl_.reset();
}

void View::addSubview(std::shared_ptr<View> view) {
    if (!view || view.get() == this) return;
    // Re-adding moves the view to the top of its siblings, as on the phone.
    if (view->superview()) view->removeFromSuperview();
    view->impl_->superview = this;
    impl_->subviews.push_back(view);
    gtk_widget_set_parent(view->impl_->gtkWidget(), impl_->subviewParent());
    refreshConstraints(*view);
    impl_->subviewsChanged();
    impl_->queueResize();
}

void View::removeFromSuperview() {
    View* parent = impl_->superview;
    if (!parent) return;
    // Keeps this view alive while its last owner may be the superview.
    std::shared_ptr<View> self = shared_from_this();
    auto& siblings = parent->impl_->subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    impl_->superview = nullptr;
    gtk_widget_unparent(impl_->gtkWidget());
    refreshConstraints(*this);
    parent->impl_->subviewsChanged();
    parent->impl_->queueResize();
}

View* View::superview() const { return impl_->superview; }

const std::vector<std::shared_ptr<View>>& View::subviews() const { return impl_->subviews; }

void View::setHidden(bool hidden) {
    impl_->hidden = hidden;
    gtk_widget_set_visible(impl_->gtkWidget(), !hidden);
}

bool View::isHidden() const { return impl_->hidden; }

void View::setBackgroundColor(std::optional<Color> color) {
    impl_->background = color;
    impl_->backgroundChanged();
    impl_->queueDraw();
}

std::optional<Color> View::backgroundColor() const { return impl_->background; }

void View::setTintColor(std::optional<Color> color) {
    tintColor_ = color;
    forEachInSubtree(*this, [](View& view) { view.impl().queueDraw(); });
}

Color View::tintColor() const {
    for (const View* view = this; view; view = view->superview())
        if (view->tintColor_) return *view->tintColor_;
    return systemTintColor();
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
    impl_->translatesAutoresizing = translates;
}

bool View::translatesAutoresizingMaskIntoConstraints() const { return impl_->translatesAutoresizing; }

Layer& View::layer() { return layer_; }

LayoutGuide& View::safeAreaLayoutGuide() { return safeArea_; }

Rect View::frame() const {
    GtkWidget* reference = impl_->superview ? impl_->superview->impl_->subviewParent() : nullptr;
    graphene_rect_t bounds;
    if (reference ? gtk_widget_compute_bounds(impl_->gtkWidget(), reference, &bounds)
                  : gtk_widget_compute_bounds(impl_->gtkWidget(), impl_->gtkWidget(), &bounds))
        return Rect{{bounds.origin.x, bounds.origin.y}, {bounds.size.width, bounds.size.height}};
    return Rect{};
}

// Window coordinates are those of the window's content, the root view.
Rect View::frameInWindow() const {
    GtkWidget* reference = impl_->gtkWidget();
    for (GtkWidget* w = reference; w && !GTK_IS_WINDOW(w); w = gtk_widget_get_parent(w)) reference = w;
    graphene_rect_t bounds;
    if (gtk_widget_compute_bounds(impl_->gtkWidget(), reference, &bounds))
        return Rect{{bounds.origin.x, bounds.origin.y}, {bounds.size.width, bounds.size.height}};
    return Rect{};
}

// ---- Layer ----

void Layer::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    owner_->impl().queueDraw();
}

void Layer::setBorderWidth(double width) {
    borderWidth_ = width;
    owner_->impl().queueDraw();
}

void Layer::setBorderColor(std::optional<Color> color) {
    borderColor_ = color;
    owner_->impl().queueDraw();
}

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
