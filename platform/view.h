// SPDX-License-Identifier: Apache-2.0
#pragma once
// Views, layout guides, anchors and constraints.
//
// A view owns its subviews (shared ownership: a view stays alive while its
// superview or anyone else holds it). Later siblings are drawn above earlier ones.
// Constraints are linear equalities between anchors, solved by the layout of
// the nearest common ancestor of their items.
// Constraints are made by anchors; an active one is kept alive by its items'
// views. A constraint refers to its items without owning them: it must not outlive them.

#include "platform/color.h"
#include "platform/geometry.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class View;
class LayoutItem;
class Constraint;

enum class LayoutAttribute { Top, Bottom, Leading, Trailing, Width, Height };

// One edge or dimension of a view or layout guide.
class LayoutAnchor {
public:
    LayoutAnchor(LayoutItem& item, LayoutAttribute attribute) : item_(&item), attribute_(attribute) {}
    LayoutItem& item() const { return *item_; }
    LayoutAttribute attribute() const { return attribute_; }

protected:
    std::shared_ptr<Constraint> constraintTo(std::optional<LayoutAnchor> other, double constant) const;

    LayoutItem* item_;
    LayoutAttribute attribute_;
};

class LayoutXAxisAnchor : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;
    // first = second + constant
    std::shared_ptr<Constraint> constraintEqualTo(const LayoutXAxisAnchor& other, double constant = 0) const {
        return constraintTo(other, constant);
    }
};

class LayoutYAxisAnchor : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;
    std::shared_ptr<Constraint> constraintEqualTo(const LayoutYAxisAnchor& other, double constant = 0) const {
        return constraintTo(other, constant);
    }
};

class LayoutDimension : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;
    std::shared_ptr<Constraint> constraintEqualTo(const LayoutDimension& other, double constant = 0) const {
        return constraintTo(other, constant);
    }
    std::shared_ptr<Constraint> constraintEqualToConstant(double constant) const {
        return constraintTo(std::nullopt, constant);
    }
};

// Anything that has anchors: a view or a layout guide.
class LayoutItem {
public:
    virtual ~LayoutItem() = default;
    LayoutYAxisAnchor topAnchor() { return {*this, LayoutAttribute::Top}; }
    LayoutYAxisAnchor bottomAnchor() { return {*this, LayoutAttribute::Bottom}; }
    LayoutXAxisAnchor leadingAnchor() { return {*this, LayoutAttribute::Leading}; }
    LayoutXAxisAnchor trailingAnchor() { return {*this, LayoutAttribute::Trailing}; }
    LayoutDimension widthAnchor() { return {*this, LayoutAttribute::Width}; }
    LayoutDimension heightAnchor() { return {*this, LayoutAttribute::Height}; }
    // The view that owns this item's coordinate space (the view itself, or a guide's owner).
    virtual View& owningView() = 0;
};

struct ConstraintHost;

class Constraint : public std::enable_shared_from_this<Constraint> {
public:
    Constraint(LayoutAnchor first, std::optional<LayoutAnchor> second, double constant)
        : first_(first), second_(second), constant_(constant) {}
    ~Constraint() { setActive(false); }
    Constraint(const Constraint&) = delete;
    Constraint& operator=(const Constraint&) = delete;

    const LayoutAnchor& firstAnchor() const { return first_; }
    const std::optional<LayoutAnchor>& secondAnchor() const { return second_; }
    double constant() const { return constant_; }
    bool isActive() const { return active_; }
    void setActive(bool active);

private:
    friend struct ConstraintHost;

    LayoutAnchor first_;
    std::optional<LayoutAnchor> second_;
    double constant_;
    bool active_ = false;
    bool warned_ = false;
};

// Activates a batch in one call, so the solver sees the whole region at once.
void activateConstraints(const std::vector<std::shared_ptr<Constraint>>& constraints);

// The part of a view not covered by system bars; on a desktop its insets are zero.
class LayoutGuide : public LayoutItem {
public:
    explicit LayoutGuide(View& owner) : owner_(&owner) {}
    View& owningView() override { return *owner_; }

private:
    View* owner_;
};

// Border and corner settings drawn with the view's background.
class Layer {
public:
    void setCornerRadius(double radius);
    double cornerRadius() const { return cornerRadius_; }
    void setBorderWidth(double width);
    double borderWidth() const { return borderWidth_; }
    void setBorderColor(std::optional<Color> color);
    std::optional<Color> borderColor() const { return borderColor_; }

private:
    friend class View;
    explicit Layer(View& owner) : owner_(&owner) {}
    View* owner_;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    std::optional<Color> borderColor_;
};

class View : public LayoutItem, public std::enable_shared_from_this<View> {
public:
    static std::shared_ptr<View> create();
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    View& owningView() override { return *this; }

    void addSubview(std::shared_ptr<View> view);
    void removeFromSuperview();
    View* superview() const;
    const std::vector<std::shared_ptr<View>>& subviews() const;

    // Hides the view and everything inside it.
    void setHidden(bool hidden);
    bool isHidden() const;

    void setBackgroundColor(std::optional<Color> color);
    std::optional<Color> backgroundColor() const;

    // The accent of this view and, unless they set their own, of its subviews;
    // the keyboard focus ring is drawn in it. Unset everywhere: the system tint.
    void setTintColor(std::optional<Color> color);
    Color tintColor() const;

    // A no-op: a view's frame comes only from its constraints, its stack or its
    // superview; nothing turns a frame into constraints here.
    void setTranslatesAutoresizingMaskIntoConstraints(bool) {}

    Layer& layer();
    LayoutGuide& safeAreaLayoutGuide();

    // The frame from the last layout pass, in the superview's coordinates
    // (in the window's coordinates for a root view).
    Rect frame() const;
    // The same rectangle in window coordinates.
    Rect frameInWindow() const;

    // Everything below is for the platform layer's own use.
    struct Impl;
    Impl& impl() const { return *impl_; }

protected:
    explicit View(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
    Layer layer_{*this};
    LayoutGuide safeArea_{*this};
    std::optional<Color> tintColor_;
};

}  // namespace platform
