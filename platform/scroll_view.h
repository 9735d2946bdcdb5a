// SPDX-License-Identifier: Apache-2.0
#pragma once
// A vertically scrolling view.
//
// Constraints between a subview and the scroll view's own edges are solved
// against the edges of the scrollable content, so they define its size; its
// width is the visible width, so it scrolls vertically only.

#include "platform/view.h"

namespace platform {

class ScrollView : public View {
public:
    static std::shared_ptr<ScrollView> create();

    void setContentOffset(Point offset, bool animated);
    Point contentOffset() const;
    Size contentSize() const;

protected:
    using View::View;
};

}  // namespace platform
