// Labels over Gtk::Label, with the font and colour as Pango attributes.

#include "platform/label.h"

#include "platform/view_impl.h"

#include <gtkmm/label.h>

#include <algorithm>

namespace platform {

namespace {

PangoWeight pangoWeight(FontWeight weight) {
    switch (weight) {
        case FontWeight::Regular: return PANGO_WEIGHT_NORMAL;
        case FontWeight::Medium: return PANGO_WEIGHT_MEDIUM;
        case FontWeight::Semibold: return PANGO_WEIGHT_SEMIBOLD;
        case FontWeight::Bold: return PANGO_WEIGHT_BOLD;
        case FontWeight::Heavy: return PANGO_WEIGHT_HEAVY;
    }
    return PANGO_WEIGHT_NORMAL;
}

guint16 channel(double component) { return static_cast<guint16>(std::clamp(component, 0.0, 1.0) * 65535 + 0.5); }

struct LabelImpl : View::Impl {
    LabelImpl() : Impl(ViewKind::Label) {
        label.set_parent(*widget);
        label.set_xalign(0);
        applyLines();
        applyAttributes();
    }
    ~LabelImpl() override { label.unparent(); }

    Measure measureContent(GtkOrientation orientation, int forSize) const override {
        // An empty label takes no space, as on the phone.
        if (text.empty()) return {};
        return measureChild(GTK_WIDGET(const_cast<Gtk::Label&>(label).gobj()), orientation, forSize);
    }

    void allocateContent(int width, int height) override {
        measureChild(GTK_WIDGET(label.gobj()), GTK_ORIENTATION_HORIZONTAL, -1);
        GtkAllocation allocation{0, 0, width, height};
        gtk_widget_size_allocate(GTK_WIDGET(label.gobj()), &allocation, -1);
        for (auto& subview : subviews) allocateLoose(subview->impl().gtkWidget());
    }

    void applyLines() {
        // GTK limits lines only for a wrapping, ellipsized label; a limit of one
        // line simply does not wrap.
        if (lines == 1) {
            label.set_wrap(false);
            label.set_ellipsize(Pango::EllipsizeMode::END);
            label.set_lines(-1);
        } else {
            label.set_wrap(true);
            label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
            label.set_ellipsize(lines > 1 ? Pango::EllipsizeMode::END : Pango::EllipsizeMode::NONE);
            label.set_lines(lines > 1 ? lines : -1);
        }
    }

    void applyAttributes() {
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, font.design == Font::Design::Monospaced ? "Monospace" : "Sans");
        pango_font_description_set_weight(description, pangoWeight(font.weight));
        pango_font_description_set_absolute_size(description, font.pointSize * PANGO_SCALE);
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_font_desc_new(description));
        pango_attr_list_insert(attributes,
                               pango_attr_foreground_new(channel(color.red), channel(color.green), channel(color.blue)));
        pango_attr_list_insert(attributes, pango_attr_foreground_alpha_new(channel(color.alpha)));
        gtk_label_set_attributes(label.gobj(), attributes);
        pango_attr_list_unref(attributes);
        pango_font_description_free(description);
    }

    Gtk::Label label;
    std::string text;
    Font font = Font::systemFont(17, FontWeight::Regular);
    Color color{0, 0, 0, 1};
    int lines = 1;
};

LabelImpl& labelImpl(const Label& label) { return static_cast<LabelImpl&>(label.impl()); }

}  // namespace

std::shared_ptr<Label> Label::create() { return std::shared_ptr<Label>(new Label(std::make_unique<LabelImpl>())); }

void Label::setText(std::string_view text) {
    auto& impl = labelImpl(*this);
    impl.text = std::string(text);
    impl.label.set_text(impl.text);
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
    return pango_layout_get_line_count(gtk_label_get_layout(impl.label.gobj()));
}

void centreLabelText(Label& label) {
    labelImpl(label).label.set_xalign(0.5f);
    labelImpl(label).label.set_justify(Gtk::Justification::CENTER);
}

}  // namespace platform
