// SPDX-License-Identifier: Apache-2.0
#pragma once
// A view that lines its arranged subviews up along one axis.

#include "platform/view.h"

namespace platform {

enum class LayoutAxis { Horizontal, Vertical };
enum class StackDistribution { Fill, FillEqually };

class StackView : public View {
public:
    static std::shared_ptr<StackView> create();

    void setAxis(LayoutAxis axis);
    LayoutAxis axis() const;

    // FillEqually gives every arranged subview the same size along the axis.
    void setDistribution(StackDistribution distribution);
    StackDistribution distribution() const;

    void setSpacing(double spacing);
    double spacing() const;

    // Appends and also adds it as a subview.
    void addArrangedSubview(std::shared_ptr<View> view);
    // Leaves it a subview: callers also call removeFromSuperview().
    void removeArrangedSubview(View& view);
    const std::vector<std::shared_ptr<View>>& arrangedSubviews() const;

    void setLayoutMarginsRelativeArrangement(bool relative);
    void setDirectionalLayoutMargins(const DirectionalEdgeInsets& margins);

protected:
    using View::View;
};

}  // namespace platform
