// SPDX-License-Identifier: Apache-2.0
// Labels: a Pango layout measured and drawn by the view itself.
//
// A label lays its text out only at the widths it is asked about and keeps the
// last answer, so a tree of labels costs one text layout per label and width.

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

// Measuring and drawing should meet in one cairo scaled font, or every glyph
// is loaded again when drawn (a colour emoji is a PNG decoded each time).
// Drawing merges the image surface's font options into the font's, and those
// round glyph positions, which no public setter offers; so the context starts
// from the options such a surface hands out, under the widget's own.
void matchDrawingFontOptions(PangoContext* context) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_surface_get_font_options(surface, options);
    if (const cairo_font_options_t* own = pango_cairo_context_get_font_options(context))
        cairo_font_options_merge(options, own);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    cairo_surface_destroy(surface);
}

// Every label lays its text out in one shared Pango context. A widget's own
// context is made and styled per widget, which costs more than the text layout
// itself, and labels are styled alike (their font is always set explicitly).
PangoContext* sharedPangoContext(GtkWidget* widget) {
    static PangoContext* context = [widget] {
        PangoContext* created = gtk_widget_create_pango_context(widget);
        matchDrawingFontOptions(created);
        return created;
    }();
    return context;
}

struct LabelImpl : View::Impl {
    LabelImpl() : Impl(ViewKind::Label), layout(pango_layout_new(sharedPangoContext(gtkWidget()))) {
        applyFont();
        announceText();
    }
    ~LabelImpl() override { g_object_unref(layout); }

    // Lays the text out for a width (-1: unconstrained) unless it already is.
    void layOut(int width) const {
        if (width == laidOutWidth) return;
        laidOutWidth = width;
        const bool singleLine = lines == 1;
        pango_layout_set_single_paragraph_mode(layout, singleLine);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_width(layout, width < 0 ? -1 : width * PANGO_SCALE);
        // A limited label ellipsizes its last line; Pango counts the limit per
        // paragraph, so shownHeight() also cuts the total.
        pango_layout_set_ellipsize(layout, lines == 0 || width < 0 ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
        pango_layout_set_height(layout, lines > 0 ? -lines : -1);
    }

    int shownLineCount() const {
        const int count = pango_layout_get_line_count(layout);
        return lines > 0 ? std::min(count, lines) : count;
    }

    // Height of the lines shown: all of them, or the first `lines`.
    int shownHeight() const {
        const int shown = shownLineCount();
        if (shown == pango_layout_get_line_count(layout)) {
            int height = 0;
            pango_layout_get_pixel_size(layout, nullptr, &height);
            return height;
        }
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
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

    // The unconstrained layout answers every width it fits in, and a one-line
    // label is one line high at any width; only narrower widths need a layout.
    void measureNatural() const {
        if (naturalWidth >= 0) return;
        layOut(-1);
        pango_layout_get_pixel_size(layout, &naturalWidth, nullptr);
        naturalHeight = shownHeight();
    }

    Measure measureContent(GtkOrientation orientation, int forSize) const override {
        // An empty label takes no space, as on the phone.
        if (text.empty()) return {};
        measureNatural();
        // Text wraps or truncates to any width, so only the natural width counts.
        if (orientation == GTK_ORIENTATION_HORIZONTAL) return {0, naturalWidth};
        if (forSize < 0 || forSize >= naturalWidth || lines == 1) return {naturalHeight, naturalHeight};
        layOut(forSize);
        const int height = shownHeight();
        return {height, height};
    }

    void allocateContent(int, int) override {
        for (auto& subview : subviews) allocateLoose(subview->impl().gtkWidget());
    }

    void snapshotContent(GtkSnapshot* snapshot, int width, int height) override {
        if (text.empty()) return;
        layOut(width);
        const int textHeight = shownHeight();
        graphene_rect_t clip = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
        gtk_snapshot_push_clip(snapshot, &clip);
        gtk_snapshot_save(snapshot);
        // Centred vertically, as a label draws its text.
        graphene_point_t offset = GRAPHENE_POINT_INIT(0, static_cast<float>(std::max(0, (height - textHeight) / 2)));
        gtk_snapshot_translate(snapshot, &offset);
        graphene_rect_t shown = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(textHeight));
        gtk_snapshot_push_clip(snapshot, &shown);
        const GdkRGBA rgba = toRgba(color);
        gtk_snapshot_append_layout(snapshot, layout, &rgba);
        gtk_snapshot_pop(snapshot);
        gtk_snapshot_restore(snapshot);
        gtk_snapshot_pop(snapshot);
    }

    // Assistive technology reads the text as the label's name. Without one, GTK
    // would name the label after its widget type.
    void announceText() {
        gtk_accessible_update_property(GTK_ACCESSIBLE(gtkWidget()), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
    }

    void textChanged() {
        laidOutWidth = -2;
        naturalWidth = -1;
        queueResize();
    }

    void applyFont() {
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, font.design == Font::Design::Monospaced ? "Monospace" : "Sans");
        pango_font_description_set_weight(description, pangoWeight(font.weight));
        pango_font_description_set_absolute_size(description, font.pointSize * PANGO_SCALE);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        textChanged();
    }

    PangoLayout* layout;
    std::string text;
    Font font = Font::systemFont(17, FontWeight::Regular);
    Color color{0, 0, 0, 1};
    int lines = 1;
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
    pango_layout_set_text(impl.layout, impl.text.data(), static_cast<int>(impl.text.size()));
    impl.textChanged();
    impl.announceText();
}

const std::string& Label::text() const { return labelImpl(*this).text; }

void Label::setFont(const Font& font) {
    auto& impl = labelImpl(*this);
    impl.font = font;
    impl.applyFont();
}

const Font& Label::font() const { return labelImpl(*this).font; }

void Label::setTextColor(const Color& color) {
    auto& impl = labelImpl(*this);
    impl.color = color;
    impl.queueDraw();
}

const Color& Label::textColor() const { return labelImpl(*this).color; }

void Label::setNumberOfLines(int lines) {
    auto& impl = labelImpl(*this);
    impl.lines = std::max(0, lines);
    impl.textChanged();
}

int Label::numberOfLines() const { return labelImpl(*this).lines; }

int Label::displayedLineCount() const {
    auto& impl = labelImpl(*this);
    if (impl.text.empty()) return 0;
    impl.layOut(gtk_widget_get_width(impl.gtkWidget()));
    return impl.shownLineCount();
}

void centreLabelText(Label& label) { pango_layout_set_alignment(labelImpl(label).layout, PANGO_ALIGN_CENTER); }

}  // namespace platform
