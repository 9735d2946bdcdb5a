// SPDX-License-Identifier: Apache-2.0
#pragma once
// A read-only text view.

#include "platform/view.h"

#include <functional>
#include <string>
#include <string_view>

namespace platform {

class Label : public View {
public:
    static std::shared_ptr<Label> create();

    void setText(std::string_view text);
    const std::string& text() const;

    void setFont(const Font& font);
    const Font& font() const;

    void setTextColor(const Color& color);
    const Color& textColor() const;

    // 0 wraps without limit; n shows at most n lines and cuts the rest off.
    // The label never grows taller than n lines.
    void setNumberOfLines(int lines);
    int numberOfLines() const;

    // Lines the text occupies in the last layout, after the limit (for tests).
    int displayedLineCount() const;

protected:
    using View::View;
};

// Whether the desktop's text scaling shows text larger than its given size
// (a "Large Text" setting); line limits are then lifted.
bool isLargerTextEnabled();
// Calls observer on the main thread after every change of isLargerTextEnabled(),
// until it returns false.
void observeLargerText(std::function<bool()> observer);

}  // namespace platform
