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
    ~LabelImpl() override {
        if (measuring) g_object_unref(measuring);
        gtk_widget_unparent(label);
    }

    GtkWidget* accessibleWidget() const override { return label; }

    // Text wraps or truncates to any width, so a label asks for no minimum width;
    // an empty label takes no space at all. The label measures its text itself,
    // in a layout of the GtkLabel's own context laid out as the GtkLabel lays it
    // out, one layout per width asked: GtkLabel's own measure also works out a
    // wrapping label's minimum, one character per line, which costs about a
    // millisecond for every paragraph.
    Measure measureContent(GtkOrientation orientation, int forSize) const override {
        if (text.empty()) return {};
        measureNatural();
        if (orientation == GTK_ORIENTATION_HORIZONTAL) return {0, naturalWidth};
        if (forSize < 0 || forSize >= naturalWidth || lines == 1) return {naturalHeight, naturalHeight};
        layOut(forSize);
        const int height = shownHeight();
        return {height, height};
    }

    PangoLayout* measuringLayout() const {
        // GTK updates the label's context in place (the desktop's resolution, font
        // options), which changes its serial.
        const guint serial = pango_context_get_serial(gtk_widget_get_pango_context(label));
        if (!measuring) measuring = gtk_widget_create_pango_layout(label, nullptr);
        if (serial != measuredSerial) {
            measuredSerial = serial;
            pango_layout_context_changed(measuring);
            textChanged();
        }
        return measuring;
    }

    // Lays the text out for a width (-1: unconstrained) unless it already is.
    void layOut(int width) const {
        PangoLayout* layout = measuringLayout();
        if (width == laidOutWidth) return;
        laidOutWidth = width;
        pango_layout_set_width(layout, width < 0 ? -1 : width * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, lines == 0 || width < 0 ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
    }

    // Height of the lines shown: all of them, or the first `lines` (Pango
    // counts a limit per paragraph).
    int shownHeight() const {
        const int count = pango_layout_get_line_count(measuring);
        const int shown = lines > 0 ? std::min(count, lines) : count;
        if (shown == count) {
            int height = 0;
            pango_layout_get_pixel_size(measuring, nullptr, &height);
            return height;
        }
        PangoLayoutIter* iter = pango_layout_get_iter(measuring);
        int bottom = 0;
        for (int i = 0; i < shown; ++i) {
            int y0 = 0, y1 = 0;
            pango_layout_iter_get_line_yrange(iter, &y0, &y1);
            bottom = y1;
            if (!pango_layout_iter_next_line(iter)) break;
        }
        pango_layout_iter_free(iter);
        return PANGO_PIXELS_CEIL(bottom);
    }

    // The unconstrained layout answers every width it fits in.
    void measureNatural() const {
        PangoLayout* layout = measuringLayout();
        if (naturalWidth >= 0) return;
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        pango_layout_set_attributes(layout, gtk_label_get_attributes(GTK_LABEL(label)));
        pango_layout_set_single_paragraph_mode(layout, lines == 1);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_height(layout, lines > 0 ? -lines : -1);
        layOut(-1);
        pango_layout_get_pixel_size(layout, &naturalWidth, nullptr);
        naturalHeight = shownHeight();
    }

    void textChanged() const {
        laidOutWidth = -2;
        naturalWidth = -1;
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
        textChanged();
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
        textChanged();
        pango_attr_list_unref(attributes);
    }

    GtkWidget* label;
    std::string text;
    Font font = Font::systemFont(17, FontWeight::Regular);
    Color color{0, 0, 0, 1};
    int lines = 1;
    // Measuring: reset whenever the text, its font, its line limit or the
    // desktop's font resolution changes.
    mutable PangoLayout* measuring = nullptr;
    mutable guint measuredSerial = 0;
    mutable int laidOutWidth = -2;
    mutable int naturalWidth = -1;
    mutable int naturalHeight = 0;
};

LabelImpl& labelImpl(const Label& label) { return static_cast<LabelImpl&>(label.impl()); }

}  // namespace

std::shared_ptr<Label> Label::create() { return std::shared_ptr<Label>(new Label(std::make_unique<LabelImpl>())); }

void Label::setText(std::string_view text) {
    auto& impl = labelImpl(*this);
    if (impl.text == text) return;
    impl.text = std::string(text);
    gtk_label_set_text(GTK_LABEL(impl.label), impl.text.c_str());
    impl.textChanged();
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
