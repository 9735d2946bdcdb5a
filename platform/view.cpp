// SPDX-License-Identifier: Apache-2.0
// Views, layers, the platform's widget and layout manager classes, and the one
// style sheet that gives views their look.

#include "platform/view_impl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace platform {

void forEachInSubtree(View& view, const std::function<void(View&)>& visit) {
    visit(view);
    for (auto& subview : std::vector(view.subviews())) forEachInSubtree(*subview, visit);
}

// ---- Colours ----

Color systemTintColor() { return Color::rgb(0, 122, 255, 1); }

GdkRGBA toRgba(const Color& color) {
    return GdkRGBA{static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
                   static_cast<float>(color.alpha)};
}

// ---- The style sheet ----

namespace {

constexpr const char* kPlatformCssClass = "hpc";
constexpr const char* kKindClasses[] = {"plain", "label", "button", "stack", "scroll", "web"};

std::string cssColor(const Color& color) {
    char text[96];
    std::snprintf(text, sizeof text, "rgba(%.9g,%.9g,%.9g,%.9g)", color.red * 255, color.green * 255,
                  color.blue * 255, color.alpha);
    return text;
}

// Looks are set at run time, so each distinct one becomes a rule of its own
// class in the one style sheet, loaded again when a new one appears (in
// practice only while the screen is built). A GtkButton of the platform's
// starts from nothing of the theme's button: its look is the view's, and its
// whole frame is its content box, which is what GTK reports to assistive
// technology as its extents.
std::string styleClass(const std::string& body, const char* state = "") {
    static GtkCssProvider* provider = nullptr;
    static std::string sheet = std::string("button.") + kPlatformCssClass + " { all: unset; }\n";
    static std::map<std::string, std::string> classes;
    const std::string key = body + '\n' + state;
    auto found = classes.find(key);
    if (found != classes.end()) return found->second;
    const std::string name = "hpc" + std::to_string(classes.size());
    classes.emplace(key, name);
    // Two classes outrank the button reset above.
    sheet += "." + std::string(kPlatformCssClass) + "." + name + state + " { " + body + " }\n";
    if (!provider) {
        provider = gtk_css_provider_new();
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    gtk_css_provider_load_from_data(provider, sheet.c_str(), static_cast<gssize>(sheet.size()));
    return name;
}

}  // namespace

// A layer's border lies above the content and takes no room from it, as an
// outline drawn inside the edge does; the focus ring replaces it while shown.
// Only the part that changed is looked up again.
void View::Impl::updateLook(LookPart part) {
    std::string name;
    const Layer& layer = owner->layer();
    switch (part) {
        case LookPart::Background:
            if (background && background->alpha > 0) name = styleClass("background-color: " + cssColor(*background) + ";");
            break;
        case LookPart::Radius:
            if (layer.cornerRadius() > 0) name = styleClass("border-radius: " + std::to_string(layer.cornerRadius()) + "px;");
            break;
        case LookPart::Border:
            if (layer.borderWidth() > 0) {
                const std::string width = std::to_string(layer.borderWidth());
                name = styleClass("outline: " + width + "px solid " +
                                  cssColor(layer.borderColor().value_or(Color{0, 0, 0, 1})) + "; outline-offset: -" +
                                  width + "px;");
            }
            break;
        case LookPart::Ring:
            name = styleClass("outline: 2px solid " + cssColor(owner->tintColor().withAlphaComponent(1)) +
                                  "; outline-offset: -2px;",
                              ":focus-visible");
            break;
    }
    std::string& current = lookClasses_[static_cast<int>(part)];
    if (name == current) return;
    if (!current.empty()) gtk_widget_remove_css_class(widget_, current.c_str());
    if (!name.empty()) gtk_widget_add_css_class(widget_, name.c_str());
    current = std::move(name);
}

// ---- The platform's widget and layout manager classes ----

namespace {

GQuark viewQuark() {
    static const GQuark quark = g_quark_from_static_string("hpc-view");
    return quark;
}

// Structure without a name: any other role would be announced by its type name.
GType viewWidgetType() {
    static const GType type = g_type_register_static_simple(
        GTK_TYPE_WIDGET, "HpcView", sizeof(GtkWidgetClass),
        [](gpointer klass, gpointer) {
            // Children first, as GtkWidget draws them, then the covers some of them ask for.
            GTK_WIDGET_CLASS(klass)->snapshot = [](GtkWidget* widget, GtkSnapshot* snapshot) {
                GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_WIDGET))->snapshot(widget, snapshot);
                for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
                     child = gtk_widget_get_next_sibling(child)) {
                    const View* view = viewOfWidget(child);
                    graphene_rect_t bounds;
                    if (view && view->impl().cover && gtk_widget_get_visible(child) &&
                        gtk_widget_compute_bounds(child, widget, &bounds))
                        gtk_snapshot_append_color(snapshot, &*view->impl().cover, &bounds);
                }
            };
            gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "view");
            gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_GENERIC);
        },
        sizeof(GtkWidget), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

// Asks the view it was made for to measure and place the widget's children.
struct HostLayout {
    GtkLayoutManager parent;
    View::Impl* host;
};

View::Impl& hostOf(GtkLayoutManager* manager) { return *reinterpret_cast<HostLayout*>(manager)->host; }

GType hostLayoutType() {
    static const GType type = g_type_register_static_simple(
        GTK_TYPE_LAYOUT_MANAGER, "HpcLayout", sizeof(GtkLayoutManagerClass),
        [](gpointer klass, gpointer) {
            auto* managerClass = GTK_LAYOUT_MANAGER_CLASS(klass);
            managerClass->get_request_mode = [](GtkLayoutManager*, GtkWidget*) {
                return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH;
            };
            managerClass->measure = [](GtkLayoutManager* manager, GtkWidget*, GtkOrientation orientation,
                                       int forSize, int* minimum, int* natural, int* minimumBaseline,
                                       int* naturalBaseline) {
                const Measure m = hostOf(manager).measure(orientation, forSize);
                *minimum = std::max(0, m.minimum);
                *natural = std::max(*minimum, m.natural);
                *minimumBaseline = *naturalBaseline = -1;
            };
            managerClass->allocate = [](GtkLayoutManager* manager, GtkWidget*, int width, int height, int) {
                hostOf(manager).allocate(width, height);
            };
        },
        sizeof(HostLayout), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

}  // namespace

GtkWidget* newViewWidget() { return GTK_WIDGET(g_object_ref_sink(g_object_new(viewWidgetType(), nullptr))); }

void View::Impl::layOutSubviewsIn(GtkWidget* widget) {
    auto* manager = static_cast<GtkLayoutManager*>(g_object_new(hostLayoutType(), nullptr));
    reinterpret_cast<HostLayout*>(manager)->host = this;
    gtk_widget_set_layout_manager(widget, manager);
}

View* viewOfWidget(GtkWidget* widget) {
    return widget ? static_cast<View*>(g_object_get_qdata(G_OBJECT(widget), viewQuark())) : nullptr;
}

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

// ---- View::Impl ----

View::Impl::Impl(ViewKind kind, GtkWidget* widget) : kind(kind) { adopt(widget); }

// Takes the widget as the view's own: its classes, its look and the way back to the view.
void View::Impl::adopt(GtkWidget* widget) {
    widget_ = GTK_WIDGET(g_object_ref_sink(widget));
    gtk_widget_add_css_class(widget_, kPlatformCssClass);
    gtk_widget_add_css_class(widget_, kKindClasses[static_cast<int>(kind)]);
    for (auto& name : lookClasses_)
        if (!name.empty()) gtk_widget_add_css_class(widget_, name.c_str());
    if (owner) g_object_set_qdata(G_OBJECT(widget_), viewQuark(), owner);
}

View::Impl::~Impl() {
    g_object_set_qdata(G_OBJECT(widget_), viewQuark(), nullptr);
    GtkWidget* parent = gtk_widget_get_parent(widget_);
    if (GTK_IS_WINDOW(parent)) gtk_window_set_child(GTK_WINDOW(parent), nullptr);
    else if (parent) gtk_widget_unparent(widget_);
    g_object_unref(widget_);
}

void View::Impl::replaceWidget(GtkWidget* widget) {
    GtkWidget* old = widget_;
    adopt(widget);
    gtk_widget_set_visible(widget_, gtk_widget_get_visible(old));
    if (GtkWidget* parent = gtk_widget_get_parent(old)) {
        gtk_widget_insert_after(widget_, parent, old);
        gtk_widget_unparent(old);
        // GTK orders Tab by place, and a widget put in between frames has no
        // place until the next layout, so it would come first: Tab passes it
        // by until it has been given one. Not shown, it waits for no frame.
        if (gtk_widget_get_can_focus(widget_)) {
            gtk_widget_set_can_focus(widget_, FALSE);
            gtk_widget_add_tick_callback(
                widget_,
                +[](GtkWidget* widget, GdkFrameClock*, gpointer) -> gboolean {
                    if (gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) == 0 &&
                        gtk_widget_get_height(widget) == 0)
                        return G_SOURCE_CONTINUE;
                    gtk_widget_set_can_focus(widget, TRUE);
                    return G_SOURCE_REMOVE;
                },
                nullptr, nullptr);
        }
    }
    g_object_set_qdata(G_OBJECT(old), viewQuark(), nullptr);
    g_object_unref(old);
}

bool View::Impl::hasContentHeight() const {
    if (kind == ViewKind::Web || kind == ViewKind::Scroll) return false;
    return kind != ViewKind::Plain || std::all_of(subviews.begin(), subviews.end(), [](const auto& subview) {
               return subview->impl().hasContentHeight();
           });
}

std::optional<int> View::Impl::fixedSize(int axis) const {
    const LayoutAttribute attribute = axis == 0 ? LayoutAttribute::Width : LayoutAttribute::Height;
    std::optional<int> size;
    for (const auto& c : constraints)
        if (!c->secondAnchor() && c->firstAnchor().attribute() == attribute)
            size = static_cast<int>(std::lround(std::max(0.0, c->constant())));
    return size;
}

// ---- View ----

View::View(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    impl_->owner = this;
    g_object_set_qdata(G_OBJECT(impl_->gtkWidget()), viewQuark(), this);
}

View::~View() {
    for (const auto& constraint : std::vector(impl_->constraints)) constraint->setActive(false);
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
    forEachInSubtree(*view, [](View& v) { v.impl().tintChanged(); });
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
    if (gtk_widget_get_parent(impl_->gtkWidget())) gtk_widget_unparent(impl_->gtkWidget());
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
    impl_->updateLook(LookPart::Background);
}

std::optional<Color> View::backgroundColor() const { return impl_->background; }

void View::setTintColor(std::optional<Color> color) {
    tintColor_ = color;
    forEachInSubtree(*this, [](View& view) { view.impl().tintChanged(); });
}

Color View::tintColor() const {
    for (const View* view = this; view; view = view->superview())
        if (view->tintColor_) return *view->tintColor_;
    return systemTintColor();
}

Layer& View::layer() { return layer_; }

LayoutGuide& View::safeAreaLayoutGuide() { return safeArea_; }

namespace {
Rect boundsIn(GtkWidget* widget, GtkWidget* reference) {
    graphene_rect_t b;
    if (!gtk_widget_compute_bounds(widget, reference, &b)) return Rect{};
    return Rect{{b.origin.x, b.origin.y}, {b.size.width, b.size.height}};
}
}  // namespace

Rect View::frame() const {
    return boundsIn(impl_->gtkWidget(), impl_->superview ? impl_->superview->impl_->subviewParent() : impl_->gtkWidget());
}

// Window coordinates are those of the window's content, the root view.
Rect View::frameInWindow() const {
    GtkWidget* reference = impl_->gtkWidget();
    for (GtkWidget* w = reference; w && !GTK_IS_WINDOW(w); w = gtk_widget_get_parent(w)) reference = w;
    return boundsIn(impl_->gtkWidget(), reference);
}

// ---- Layer ----

void Layer::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    owner_->impl().updateLook(LookPart::Radius);
}

void Layer::setBorderWidth(double width) {
    borderWidth_ = width;
    owner_->impl().updateLook(LookPart::Border);
}

void Layer::setBorderColor(std::optional<Color> color) {
    borderColor_ = color;
    owner_->impl().updateLook(LookPart::Border);
}

}  // namespace platform
