// SPDX-License-Identifier: Apache-2.0
#pragma once
// Colours and fonts as the screen code names them.

#include <optional>

namespace platform {

// Components in 0...1, not premultiplied.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // 8-bit components, each divided by 255: Color::rgb(4, 9, 20, 1).
    static Color rgb(int red, int green, int blue, double alpha) {
        return Color{red / 255.0, green / 255.0, blue / 255.0, alpha};
    }
    static Color white() { return Color{1, 1, 1, 1}; }
    // The same colour with its alpha replaced (not multiplied).
    Color withAlphaComponent(double newAlpha) const { return Color{red, green, blue, newAlpha}; }

    friend bool operator==(const Color&, const Color&) = default;
};

enum class FontWeight { Regular, Medium, Semibold, Bold, Heavy };

struct Font {
    enum class Design { System, Monospaced };
    Design design = Design::System;
    double pointSize = 17;
    FontWeight weight = FontWeight::Regular;

    static Font systemFont(double pointSize, FontWeight weight) { return Font{Design::System, pointSize, weight}; }
    static Font monospacedSystemFont(double pointSize, FontWeight weight) {
        return Font{Design::Monospaced, pointSize, weight};
    }

    friend bool operator==(const Font&, const Font&) = default;
};

}  // namespace platform
