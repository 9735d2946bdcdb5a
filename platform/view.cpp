// SPDX-License-Identifier: Apache-2.0
// Views and layers.

#include "platform/view_impl.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace platform {

void forEachInSubtree(View& view, const std::function<void(View&)>& visit) {
    visit(view);
    for (auto& subview : std::vector(view.subviews())) forEachInSubtree(*subview, visit);
}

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
        const std::string css = std::string("button.") + kPlatformCssClass + " { all: unset; padding: 6px 0; }";
        gtk_css_provider_load_from_data(provider, css.c_str(), -1);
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

bool View::Impl::placedByConstraints() const { return superview && superview->impl().constraintHost; }

GtkSizeRequestMode View::Impl::requestMode() const {
    return placedByConstraints() ? GTK_SIZE_REQUEST_CONSTANT_SIZE : contentRequestMode();
}

Measure View::Impl::measure(GtkOrientation orientation, int forSize) const {
    const int axis = orientation == GTK_ORIENTATION_HORIZONTAL ? 0 : 1;
    if (fixedSize[axis]) return {*fixedSize[axis], *fixedSize[axis]};
    if (fixedSize[1 - axis]) forSize = *fixedSize[1 - axis];
    if (axis == 1) measuredForWidth = -1;
    if (axis == 1 && !fixedSize[0] && placedByConstraints()) {
        // The width last allocated; before the first allocation, the natural one.
        forSize = allocatedWidth ? *allocatedWidth : measureContent(GTK_ORIENTATION_HORIZONTAL, -1).natural;
        measuredForWidth = forSize;
    }
    Measure m = measureContent(orientation, forSize);
    m.minimum = std::max(0, m.minimum);
    m.natural = std::max(m.minimum, m.natural);
    if (axis == 1 && measuredForWidth >= 0) measuredHeight = m.minimum;
    // A window's root view takes the window's size, as on the phone, and asks
    // for no minimum. Once GtkConstraintLayout has allocated a layout, its
    // solved minimum can come back as that allocation, so any size the window
    // was once given would become the smallest it could be made.
    if (!superview && GTK_IS_WINDOW(gtk_widget_get_parent(widget))) m.minimum = 0;
    return m;
}

void View::Impl::allocate(int width, int height) {
    allocatedWidth = width;
    if (measuredForWidth >= 0 && measuredForWidth != width) {
        measuredForWidth = -1;
        if (heightChangesAt(width, measuredHeight)) relayoutBeforePaint(widget);
    }
    allocateContent(width, height);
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

bool View::Impl::heightChangesAt(int width, int height) const {
    return measureContent(GTK_ORIENTATION_VERTICAL, width).minimum != height;
}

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
    gtk_widget_queue_resize(view->impl_->gtkWidget());  // its request mode depends on its superview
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

void View::setHidden(bool hidden) { gtk_widget_set_visible(impl_->gtkWidget(), !hidden); }

bool View::isHidden() const { return !gtk_widget_get_visible(impl_->gtkWidget()); }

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

}  // namespace platform
