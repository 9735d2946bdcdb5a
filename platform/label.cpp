// SPDX-License-Identifier: Apache-2.0
// Labels: a GtkLabel inside the view's widget.
//
// Font sizes are given in pixels at 96 dpi and handed to Pango in points, so
// the desktop's text scaling (GtkSettings' gtk-xft-dpi) scales them the way it
// scales GTK's own labels.

#include "platform/label.h"

#include "platform/view_impl.h"

#include <algorithm>

namespace platform {

namespace {

PangoWeight pangoWeight(FontWeight weight) {
    switch (weight) {
        case FontWeight::Regular: return PANGO_WEIGHT_NORMAL;
        case FontWeight::Medium: return PANGO_WEIGHT_MEDIUM;
        case FontWeight::Semibold: return PANGO_WEIGHT_SEMIBOLD;
        case FontWeight::Bold: return PANGO_WEIGHT_BOLD;
        case FontWeight::Heavy: return PANGO_WEIGHT_ULTRABOLD;
    }
    return PANGO_WEIGHT_NORMAL;
}

guint16 channel(double component) { return static_cast<guint16>(std::clamp(component, 0.0, 1.0) * 65535 + 0.5); }

struct LabelImpl : View::Impl {
    LabelImpl() : Impl(ViewKind::Label), label(gtk_label_new(nullptr)) {
        gtk_widget_set_parent(label, gtkWidget());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
        applyLines();
        applyAttributes();
    }
    ~LabelImpl() override { gtk_widget_unparent(label); }

    GtkWidget* accessibleWidget() const override { return label; }

    // Text wraps or truncates to any width, so a label asks for no minimum width;
    // an empty label takes no space at all. Its natural width is that of the
    // unwrapped text, measured here: GtkLabel would also work out the minimum of
    // a wrapping label, one character per line, which costs milliseconds for a
    // paragraph. Heights come from GtkLabel at the width in question.
    Measure measureContent(GtkOrientation orientation, int forSize) const override {
        if (text.empty()) return {};
        if (orientation == GTK_ORIENTATION_HORIZONTAL) return {0, naturalWidth()};
        Measure m;
        gtk_widget_measure(label, orientation, forSize < 0 ? naturalWidth() : forSize, &m.minimum, &m.natural, nullptr,
                           nullptr);
        return m;
    }

    int naturalWidth() const {
        // GTK gives the label's context the desktop's new resolution when it changes.
        const double resolution = pango_cairo_context_get_resolution(gtk_widget_get_pango_context(label));
        if (resolution != cachedResolution) {
            cachedResolution = resolution;
            cachedNaturalWidth = -1;
        }
        if (cachedNaturalWidth < 0) {
            PangoLayout* layout = gtk_widget_create_pango_layout(label, text.c_str());
            pango_layout_set_attributes(layout, gtk_label_get_attributes(GTK_LABEL(label)));
            pango_layout_get_pixel_size(layout, &cachedNaturalWidth, nullptr);
            g_object_unref(layout);
        }
        return cachedNaturalWidth;
    }

    void allocateContent(int width, int height) override {
        GtkAllocation allocation{0, 0, width, height};
        gtk_widget_size_allocate(label, &allocation, -1);
    }

    // 1: one line, cut at the end; n > 1: wrapped, at most n lines, the last cut
    // at the end; 0: wrapped without limit.
    void applyLines() {
        GtkLabel* l = GTK_LABEL(label);
        gtk_label_set_single_line_mode(l, lines == 1);
        gtk_label_set_wrap(l, lines != 1);
        gtk_label_set_lines(l, lines > 0 ? lines : -1);
        gtk_label_set_ellipsize(l, lines > 0 ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    }

    void applyAttributes() {
        PangoAttrList* attributes = pango_attr_list_new();
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, font.design == Font::Design::Monospaced ? "Monospace" : "Sans");
        pango_font_description_set_weight(description, pangoWeight(font.weight));
        // Pixels at 96 dpi to points: 72 points an inch.
        pango_font_description_set_size(description, static_cast<int>(font.pointSize * 0.75 * PANGO_SCALE + 0.5));
        pango_attr_list_insert(attributes, pango_attr_font_desc_new(description));
        pango_font_description_free(description);
        pango_attr_list_insert(attributes,
                               pango_attr_foreground_new(channel(color.red), channel(color.green), channel(color.blue)));
        pango_attr_list_insert(attributes, pango_attr_foreground_alpha_new(channel(color.alpha)));
        gtk_label_set_attributes(GTK_LABEL(label), attributes);
        cachedNaturalWidth = -1;
        pango_attr_list_unref(attributes);
    }

    GtkWidget* label;
    std::string text;
    Font font = Font::systemFont(17, FontWeight::Regular);
    Color color{0, 0, 0, 1};
    int lines = 1;
    // Reset whenever the text, its font or the desktop's font resolution changes.
    mutable int cachedNaturalWidth = -1;
    mutable double cachedResolution = 0;
};

LabelImpl& labelImpl(const Label& label) { return static_cast<LabelImpl&>(label.impl()); }

}  // namespace

std::shared_ptr<Label> Label::create() { return std::shared_ptr<Label>(new Label(std::make_unique<LabelImpl>())); }

void Label::setText(std::string_view text) {
    auto& impl = labelImpl(*this);
    if (impl.text == text) return;
    impl.text = std::string(text);
    gtk_label_set_text(GTK_LABEL(impl.label), impl.text.c_str());
    impl.cachedNaturalWidth = -1;
    impl.queueResize();
}

const std::string& Label::text() const { return labelImpl(*this).text; }

void Label::setFont(const Font& font) {
    auto& impl = labelImpl(*this);
    impl.font = font;
    impl.applyAttributes();
}

const Font& Label::font() const { return labelImpl(*this).font; }

void Label::setTextColor(const Color& color) {
    auto& impl = labelImpl(*this);
    impl.color = color;
    impl.applyAttributes();
}

const Color& Label::textColor() const { return labelImpl(*this).color; }

void Label::setNumberOfLines(int lines) {
    auto& impl = labelImpl(*this);
    impl.lines = std::max(0, lines);
    impl.applyLines();
}

int Label::numberOfLines() const { return labelImpl(*this).lines; }

int Label::displayedLineCount() const {
    auto& impl = labelImpl(*this);
    if (impl.text.empty()) return 0;
    const int count = pango_layout_get_line_count(gtk_label_get_layout(GTK_LABEL(impl.label)));
    return impl.lines > 0 ? std::min(count, impl.lines) : count;
}

void centreLabelText(Label& label) {
    GtkLabel* l = GTK_LABEL(labelImpl(label).label);
    gtk_label_set_xalign(l, 0.5);
    gtk_label_set_justify(l, GTK_JUSTIFY_CENTER);
}

}  // namespace platform
