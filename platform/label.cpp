// SPDX-License-Identifier: Apache-2.0
// Labels: the view's widget is its GtkLabel.
//
// Font sizes are given in pixels at 96 dpi and handed to Pango in points, so
// the desktop's text scaling (GtkSettings' gtk-xft-dpi) scales them the way it
// scales GTK's own labels.

#include "platform/label.h"

#include "platform/view_impl.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform {

namespace {

// In the order of FontWeight.
constexpr PangoWeight kPangoWeights[] = {PANGO_WEIGHT_NORMAL, PANGO_WEIGHT_MEDIUM, PANGO_WEIGHT_SEMIBOLD,
                                         PANGO_WEIGHT_BOLD, PANGO_WEIGHT_ULTRABOLD};

guint16 channel(double component) { return static_cast<guint16>(std::clamp(component, 0.0, 1.0) * 65535 + 0.5); }

struct LabelImpl;

// Every label, so a change of the text scaling can lift or restore their line limits.
std::unordered_set<LabelImpl*>& allLabels() {
    static std::unordered_set<LabelImpl*> labels;
    return labels;
}

std::optional<bool> textGrowsNow;  // unset until first read

std::vector<std::function<bool()>>& largerTextObservers() {
    static std::vector<std::function<bool()>> observers;
    return observers;
}

// The desktop's text scaling is GtkSettings' gtk-xft-dpi over 96 dpi; a
// hundredth above 1, so a dpi rounded to 1/1024 still counts as 1.
bool readTextGrows() {
    int dpi = -1;
    g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &dpi, nullptr);
    return dpi > 96 * 1024 * 1.01;
}

// GtkLabel measures its own text; the layouts ask it only for its natural
// width and for its height at the width they give it.
struct LabelImpl : View::Impl {
    LabelImpl() : Impl(ViewKind::Label, gtk_label_new(nullptr)) {
        gtk_label_set_xalign(label(), 0);
        gtk_label_set_wrap_mode(label(), PANGO_WRAP_WORD_CHAR);
        allLabels().insert(this);
        applyLines();
        applyAttributes();
    }
    ~LabelImpl() override { allLabels().erase(this); }

    GtkLabel* label() const { return GTK_LABEL(gtkWidget()); }

    // 1: one line, cut at the end; n > 1: wrapped, at most n lines, the last cut
    // at the end; 0: wrapped without limit. The limits are for text at its own
    // size: larger text keeps every line it needs.
    void applyLines() {
        GtkLabel* l = label();
        const int limit = textGrows() ? 0 : lines;
        gtk_label_set_single_line_mode(l, limit == 1);
        gtk_label_set_wrap(l, limit != 1);
        gtk_label_set_lines(l, limit > 0 ? limit : -1);
        gtk_label_set_ellipsize(l, limit > 0 ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    }

    // While text grows a long identifier can be wider than the label: it may
    // then break after an underscore or an equals sign, never inside a word.
    // A zero-width space after each is the break opportunity Pango lacks there.
    void applyText() {
        std::string shown;
        if (textGrows()) {
            shown.reserve(text.size() + text.size() / 4);
            for (std::size_t i = 0; i < text.size(); ++i) {
                shown += text[i];
                if ((text[i] == '_' || text[i] == '=') && i + 1 < text.size() && text[i + 1] != ' ')
                    shown += "\u200B";
            }
        }
        gtk_label_set_text(label(), (textGrows() ? shown : text).c_str());
    }

    void applyAttributes() {
        PangoAttrList* attributes = pango_attr_list_new();
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, font.design == Font::Design::Monospaced ? "Monospace" : "Sans");
        pango_font_description_set_weight(description, kPangoWeights[static_cast<int>(font.weight)]);
        // Pixels at 96 dpi to points: 72 points an inch.
        pango_font_description_set_size(description, static_cast<int>(font.pointSize * 0.75 * PANGO_SCALE + 0.5));
        pango_attr_list_insert(attributes, pango_attr_font_desc_new(description));
        pango_font_description_free(description);
        pango_attr_list_insert(attributes,
                               pango_attr_foreground_new(channel(color.red), channel(color.green), channel(color.blue)));
        pango_attr_list_insert(attributes, pango_attr_foreground_alpha_new(channel(color.alpha)));
        gtk_label_set_attributes(label(), attributes);
        pango_attr_list_unref(attributes);
    }

    std::string text;
    Font font = Font::systemFont(17, FontWeight::Regular);
    Color color{0, 0, 0, 1};
    int lines = 1;
};

LabelImpl& labelImpl(const Label& label) { return static_cast<LabelImpl&>(label.impl()); }

}  // namespace

bool textGrows() {
    if (textGrowsNow) return *textGrowsNow;
    textGrowsNow = readTextGrows();
    g_signal_connect(gtk_settings_get_default(), "notify::gtk-xft-dpi", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) {
                         // GTK relayouts the text itself; the limits and fixed heights are ours.
                         const bool grew = *textGrowsNow;
                         textGrowsNow = readTextGrows();
                         if (grew == *textGrowsNow) return;
                         for (LabelImpl* impl : allLabels()) {
                             impl->applyLines();
                             impl->applyText();
                             impl->queueResize();
                         }
                         // An observer may add another while it runs: call a copy.
                         auto observers = std::exchange(largerTextObservers(), {});
                         std::erase_if(observers, [](const std::function<bool()>& observer) { return !observer(); });
                         observers.insert(observers.end(), largerTextObservers().begin(), largerTextObservers().end());
                         largerTextObservers() = std::move(observers);
                     }),
                     nullptr);
    return *textGrowsNow;
}

Measure grownHeight(GtkWidget* child, int fixedHeight, int width) {
    if (!textGrows()) return {fixedHeight, fixedHeight};
    const Measure content = measureChild(child, GTK_ORIENTATION_VERTICAL, width);
    return {std::max(fixedHeight, content.minimum), std::max(fixedHeight, content.minimum)};
}

bool isLargerTextEnabled() { return textGrows(); }

void observeLargerText(std::function<bool()> observer) {
    textGrows();  // starts watching the setting
    largerTextObservers().push_back(std::move(observer));
}

std::shared_ptr<Label> Label::create() { return std::shared_ptr<Label>(new Label(std::make_unique<LabelImpl>())); }

void Label::setText(std::string_view text) {
    auto& impl = labelImpl(*this);
    if (impl.text == text) return;
    impl.text = std::string(text);
    impl.applyText();
}

const std::string& Label::text() const { return labelImpl(*this).text; }

void Label::setFont(const Font& font) {
    labelImpl(*this).font = font;
    labelImpl(*this).applyAttributes();
}

const Font& Label::font() const { return labelImpl(*this).font; }

void Label::setTextColor(const Color& color) {
    labelImpl(*this).color = color;
    labelImpl(*this).applyAttributes();
}

const Color& Label::textColor() const { return labelImpl(*this).color; }

void Label::setNumberOfLines(int lines) {
    labelImpl(*this).lines = std::max(0, lines);
    labelImpl(*this).applyLines();
}

int Label::numberOfLines() const { return labelImpl(*this).lines; }

int Label::displayedLineCount() const {
    auto& impl = labelImpl(*this);
    if (impl.text.empty()) return 0;
    const int count = pango_layout_get_line_count(gtk_label_get_layout(impl.label()));
    return impl.lines > 0 && !textGrows() ? std::min(count, impl.lines) : count;
}

}  // namespace platform
