// SPDX-License-Identifier: Apache-2.0
#pragma once
// The dashboard of texts, buttons, rows and cards that platform_bench builds,
// made from GTK's widgets with GTK's C API alone (GtkLabel, GtkButton, GtkBox,
// GtkScrolledWindow): no platform layer, no constraints and no drawn
// backgrounds or borders. Same texts, fonts and line limits. The floor for what
// a screen like the app's costs on GTK's own widgets.

#include <gtk/gtk.h>

#include <string>

namespace bare_gtk {

inline int widgetCount = 0;

inline GtkWidget* counted(GtkWidget* widget) {
    ++widgetCount;
    return widget;
}

inline void setFont(GtkWidget* label, const char* family, double pixels, PangoWeight weight) {
    PangoAttrList* attributes = pango_attr_list_new();
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, family);
    pango_font_description_set_weight(description, weight);
    pango_font_description_set_size(description, static_cast<int>(pixels * 0.75 * PANGO_SCALE + 0.5));
    pango_attr_list_insert(attributes, pango_attr_font_desc_new(description));
    pango_attr_list_insert(attributes, pango_attr_foreground_new(226 * 257, 232 * 257, 240 * 257));
    pango_font_description_free(description);
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
}

// lines: 1 one line cut at the end; n > 1 wrapped, at most n lines; 0 wrapped.
inline GtkWidget* label(const std::string& text, int lines) {
    GtkWidget* l = counted(gtk_label_new(text.c_str()));
    setFont(l, "Monospace", 9.5, PANGO_WEIGHT_MEDIUM);
    gtk_label_set_xalign(GTK_LABEL(l), 0);
    gtk_label_set_wrap(GTK_LABEL(l), lines != 1);
    gtk_label_set_wrap_mode(GTK_LABEL(l), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_lines(GTK_LABEL(l), lines > 0 ? lines : -1);
    gtk_label_set_ellipsize(GTK_LABEL(l), lines > 0 ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    return l;
}

inline GtkWidget* box(GtkOrientation orientation, int spacing) { return counted(gtk_box_new(orientation, spacing)); }

inline GtkWidget* card() {
    GtkWidget* c = box(GTK_ORIENTATION_VERTICAL, 5);
    gtk_widget_set_margin_top(c, 8);
    gtk_widget_set_margin_bottom(c, 8);
    gtk_widget_set_margin_start(c, 10);
    gtk_widget_set_margin_end(c, 10);
    return c;
}

inline GtkWidget* buttonRow(int count, int height) {
    GtkWidget* row = box(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_set_homogeneous(GTK_BOX(row), TRUE);
    for (int i = 0; i < count; ++i) {
        GtkWidget* title = label("🌀 Button " + std::to_string(i), 1);
        setFont(title, "Sans", 10.5, PANGO_WEIGHT_BOLD);
        gtk_label_set_xalign(GTK_LABEL(title), 0.5);
        GtkWidget* button = counted(gtk_button_new());
        gtk_button_set_child(GTK_BUTTON(button), title);
        gtk_widget_set_size_request(button, -1, height);
        gtk_box_append(GTK_BOX(row), button);
    }
    return row;
}

inline GtkWidget* dashboard() {
    GtkWidget* root = box(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* header = box(GTK_ORIENTATION_VERTICAL, 2);
    gtk_box_append(GTK_BOX(header), label("📱 BRAND · IPHONE POCKET EDGE CELL", 1));
    gtk_box_append(GTK_BOX(header), label("Jorvald Halvane — Personal AI Guide & 10-Sensor Cell", 1));
    gtk_box_append(GTK_BOX(header), buttonRow(4, 32));
    gtk_box_append(GTK_BOX(root), header);

    GtkWidget* scroll = counted(gtk_scrolled_window_new());
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scroll, TRUE);
    GtkWidget* content = box(GTK_ORIENTATION_VERTICAL, 10);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroll), content);
    gtk_box_append(GTK_BOX(root), scroll);

    const std::string longText =
        "“Study 65 Cosmology & Exascale Shear: We audited 100% of the 269,877-byte corpus with 0 drift.”";
    GtkWidget* guide = card();
    gtk_box_append(GTK_BOX(guide), label("🗣️ JORVALD HALVANE · LIVE VOCAL-TRACT & STUDY GUIDE", 0));
    gtk_box_append(GTK_BOX(guide), label(longText, 0));
    gtk_box_append(GTK_BOX(guide), buttonRow(5, 26));
    gtk_box_append(GTK_BOX(content), guide);

    GtkWidget* tuple = card();
    for (int i = 0; i < 3; ++i)
        gtk_box_append(GTK_BOX(tuple), label("SEALED_POCKET_CELL: QUIET · seal=0123456789abcdef", 2));
    gtk_box_append(GTK_BOX(tuple), buttonRow(3, 27));
    gtk_box_append(GTK_BOX(tuple), buttonRow(2, 27));
    gtk_box_append(GTK_BOX(content), tuple);

    GtkWidget* almanac = card();
    gtk_box_append(GTK_BOX(almanac), label("🌅 POOR QUILLET'S MORNING ALMANACK · 4-DOMAIN BRIEFING", 0));
    for (int i = 0; i < 4; ++i) {
        GtkWidget* row = box(GTK_ORIENTATION_VERTICAL, 2);
        gtk_widget_set_margin_start(row, 8);
        gtk_widget_set_margin_end(row, 8);
        gtk_widget_set_margin_top(row, 5);
        gtk_widget_set_margin_bottom(row, 5);
        gtk_box_append(GTK_BOX(row), label("🌀 1. Atmosphere & Barometer (Study 09)", 0));
        gtk_box_append(GTK_BOX(row), label(longText, 2));
        gtk_box_append(GTK_BOX(almanac), row);
    }
    gtk_box_append(GTK_BOX(content), almanac);

    GtkWidget* sensors = card();
    gtk_box_append(GTK_BOX(sensors), label("📡 10 ON-DEVICE IPHONE SENSORS QUANTIZED TO EXACT INTEGERS (ℤ × ℚ)", 0));
    GtkWidget* rows = box(GTK_ORIENTATION_VERTICAL, 4);
    for (int i = 0; i < 10; ++i)
        gtk_box_append(GTK_BOX(rows),
                       label("• " + std::to_string(i + 1) + ". MEMS Barometer [CMAltimeter]: 94200000 mPa", 0));
    gtk_box_append(GTK_BOX(sensors), rows);
    gtk_box_append(GTK_BOX(content), sensors);

    GtkWidget* controls = card();
    gtk_box_append(GTK_BOX(controls), label("🎛️ CONTROLS", 0));
    for (int i = 0; i < 3; ++i) gtk_box_append(GTK_BOX(controls), buttonRow(4, 27));
    for (int i = 0; i < 10; ++i) gtk_box_append(GTK_BOX(controls), label("• history row " + std::to_string(i), 1));
    gtk_box_append(GTK_BOX(content), controls);

    GtkWidget* web = box(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_visible(web, FALSE);
    gtk_box_append(GTK_BOX(web), buttonRow(4, 28));
    gtk_box_append(GTK_BOX(root), web);
    return root;
}
}  // namespace bare_gtk
