// SPDX-License-Identifier: Apache-2.0
#include "bench/platform/bare_gtk_dashboard.h"

#include "dashboard/dashboard_tables.h"
#include "dashboard/sensor_rows.h"
#include "kernel/pocket_cell_kernel.h"

#include <string>

namespace bare_gtk {

namespace {

enum class Family { System, Monospace };

// Holds nothing but a pointer to the caller's counter, so copies of a Builder add to the same
// total. The static helpers only change or attach widgets that already exist, so they have nothing
// to count.
struct Builder {
    int* count;

    // Every widget made here has to pass through this call for the total to be right. A null count
    // turns counting off. The counter is added to and never reset, so the caller chooses its
    // starting value.
    GtkWidget* counted(GtkWidget* widget) {
        if (count) ++*count;
        return widget;
    }

    // Sizes in points, as the platform layer takes them (a point is 4/3 px).
    static void setFont(GtkWidget* label, Family family, double points, PangoWeight weight) {
        PangoAttrList* attributes = pango_attr_list_new();
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, family == Family::Monospace ? "Monospace" : "Sans");
        pango_font_description_set_weight(description, weight);
        // Pango takes points times PANGO_SCALE (1024). The factor 0.75 makes one unit of the
        // argument one pixel at 96 dpi: 12 becomes 9 Pango points, stored as 9216. Adding 0.5
        // rounds to nearest, because the cast alone would cut the fraction off.
        pango_font_description_set_size(description, static_cast<int>(points * 0.75 * PANGO_SCALE + 0.5));
        // The attribute keeps its own copy of the description, so the description is freed right
        // after. The list takes over the attribute, which must not be freed here.
        pango_attr_list_insert(attributes, pango_attr_font_desc_new(description));
        pango_font_description_free(description);
        gtk_label_set_attributes(GTK_LABEL(label), attributes);
        // The label holds its own reference to the list by now, so this drops only the one from
        // pango_attr_list_new.
        pango_attr_list_unref(attributes);
    }

    // lines: 1 one line cut at the end; n > 1 wrapped, at most n lines; 0 wrapped.
    GtkWidget* label(std::string_view text, Family family, double points, PangoWeight weight, int lines) {
        // The view need not end in a null byte, so it goes through a std::string. GTK copies the
        // text, so the temporary may die at the end of this statement.
        GtkWidget* l = counted(gtk_label_new(std::string(text).c_str()));
        setFont(l, family, points, weight);
        gtk_label_set_xalign(GTK_LABEL(l), 0);
        gtk_label_set_wrap(GTK_LABEL(l), lines != 1);
        gtk_label_set_wrap_mode(GTK_LABEL(l), PANGO_WRAP_WORD_CHAR);
        gtk_label_set_lines(GTK_LABEL(l), lines > 0 ? lines : -1);
        gtk_label_set_ellipsize(GTK_LABEL(l), lines > 0 ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
        return l;
    }

    GtkWidget* box(GtkOrientation orientation, int spacing) { return counted(gtk_box_new(orientation, spacing)); }

    // The order is top, leading, bottom, trailing, not the clockwise one of CSS. Start and end
    // swap sides in right-to-left text.
    static void setMargins(GtkWidget* widget, int top, int leading, int bottom, int trailing) {
        gtk_widget_set_margin_top(widget, top);
        gtk_widget_set_margin_start(widget, leading);
        gtk_widget_set_margin_bottom(widget, bottom);
        gtk_widget_set_margin_end(widget, trailing);
    }

    GtkWidget* card() {
        GtkWidget* c = box(GTK_ORIENTATION_VERTICAL, 5);
        setMargins(c, 8, 10, 8, 10);
        return c;
    }

    GtkWidget* buttonRow(int spacing) {
        GtkWidget* row = box(GTK_ORIENTATION_HORIZONTAL, spacing);
        // Gives all children the same width, whatever the length of their titles.
        gtk_box_set_homogeneous(GTK_BOX(row), TRUE);
        return row;
    }

    // Adds two to the count, one for the button and one for its label. The height is a minimum, so
    // a taller title still makes the button grow.
    void addButton(GtkWidget* row, std::string_view title, double points, int height) {
        GtkWidget* titleLabel = label(title, Family::System, points, PANGO_WEIGHT_BOLD, 1);
        // Overrides the left alignment that label() sets.
        gtk_label_set_xalign(GTK_LABEL(titleLabel), 0.5);
        GtkWidget* button = counted(gtk_button_new());
        gtk_button_set_child(GTK_BUTTON(button), titleLabel);
        gtk_widget_set_size_request(button, -1, height);
        gtk_box_append(GTK_BOX(row), button);
    }

    static void append(GtkWidget* parent, GtkWidget* child) { gtk_box_append(GTK_BOX(parent), child); }
};

}  // namespace

// The returned root carries a floating reference, which the container it is put into takes over. A
// null widgetCount is allowed.
GtkWidget* dashboard(std::string_view scenario, int* widgetCount) {
    Builder b{widgetCount};
    const PocketSensorReading10 reading =
        PocketCellKernel::evaluateScenario(scenario, PocketCellKernel::defaultTauEpochMs);
    GtkWidget* root = b.box(GTK_ORIENTATION_VERTICAL, 0);

    // The header sits outside the scrolled window, so it stays in place while the cards move. Its
    // spacing is 0 because the margins below make the gaps.
    GtkWidget* header = b.box(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* badge = b.label("📱 HALVANE · IPHONE POCKET EDGE CELL (OQX-8D · 0 FLOATS · 3,240 mJ/h)",
                               Family::Monospace, 9.5, PANGO_WEIGHT_BOLD, 1);
    Builder::setMargins(badge, 6, 12, 0, 12);
    GtkWidget* title = b.label("Jorvald Halvane — Personal AI Guide & 10-Sensor Cell", Family::System, 15,
                               PANGO_WEIGHT_HEAVY, 1);
    Builder::setMargins(title, 2, 12, 0, 12);
    GtkWidget* tabs = b.buttonRow(5);
    Builder::setMargins(tabs, 6, 10, 8, 10);
    for (const Dashboard::TabRow& row : Dashboard::tabTable) b.addButton(tabs, row.title, 11.5, 32);
    Builder::append(header, badge);
    Builder::append(header, title);
    Builder::append(header, tabs);
    Builder::append(root, header);

    // Counts as one widget; the viewport and scrollbars that GTK creates inside it are not in the
    // total.
    GtkWidget* scroll = b.counted(gtk_scrolled_window_new());
    // Without horizontal scrolling, the minimum width of the cards becomes a minimum for the whole
    // tree.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    // Takes the height that the header leaves over.
    gtk_widget_set_vexpand(scroll, TRUE);
    GtkWidget* content = b.box(GTK_ORIENTATION_VERTICAL, 10);
    Builder::setMargins(content, 10, 10, 14, 10);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroll), content);
    Builder::append(root, scroll);

    GtkWidget* guide = b.card();
    Builder::append(guide, b.label("🗣️ JORVALD HALVANE · LIVE VOCAL-TRACT & STUDY GUIDE (97 LANGUAGES)",
                                   Family::Monospace, 10, PANGO_WEIGHT_BOLD, 0));
    Builder::append(guide, b.label("“" + std::string(reading.halvaneSpeech()) + "”", Family::System, 12,
                                   PANGO_WEIGHT_MEDIUM, 0));
    GtkWidget* tours = b.buttonRow(4);
    for (const Dashboard::StudyTourRow& row : Dashboard::studyTourTable) b.addButton(tours, row.title, 10, 26);
    Builder::append(guide, tours);
    Builder::append(content, guide);

    GtkWidget* tuple = b.card();
    Builder::append(tuple, b.label("SEALED_POCKET_CELL: " + std::string(reading.scenarioTag()) +
                                       " · seal_fnv1a64=" + reading.sealFnv1a64Hex(),
                                   Family::Monospace, 10, PANGO_WEIGHT_BOLD, 2));
    Builder::append(tuple, b.label(reading.s4TupleString(), Family::Monospace, 9.5, PANGO_WEIGHT_NORMAL, 2));
    Builder::append(tuple, b.label(reading.c4TupleString(), Family::Monospace, 9.5, PANGO_WEIGHT_SEMIBOLD, 2));
    GtkWidget* firstRow = b.buttonRow(4);
    GtkWidget* secondRow = b.buttonRow(4);
    // Positions below scenariosInFirstRow go to the first row and the rest to the second, in table
    // order. Each row shares out its width by itself, so button widths differ between rows holding
    // different numbers of buttons.
    for (std::size_t position = 0; position < Dashboard::scenarioButtonTable.size(); ++position)
        b.addButton(position < Dashboard::scenariosInFirstRow ? firstRow : secondRow,
                    Dashboard::scenarioButtonTable[position].title, 10.5, 27);
    Builder::append(tuple, firstRow);
    Builder::append(tuple, secondRow);
    Builder::append(content, tuple);

    GtkWidget* almanac = b.card();
    Builder::append(almanac, b.label("🌅 POOR QUILLET'S MORNING ALMANACK · 4-DOMAIN PERSONAL ASSISTANT BRIEFING",
                                     Family::Monospace, 10, PANGO_WEIGHT_BOLD, 0));
    // The entries hold views, not copies, so the text behind them must stay alive until the loop
    // below has put it into labels.
    const struct {
        std::string_view title;
        std::string_view body;
    } domains[] = {
        {"🌀 1. Atmosphere & Barometer (Study 09)", reading.weatherSummary()},
        {"✈️ 2. Live Airspace & Sky Shield (Studies 32 & 60)", reading.airspaceSummary()},
        {"☀️ 3. Space Weather & L1/L5 TEC (Studies 01 & 03)", reading.spaceSummary()},
        {"🔐 4. Sovereign Pocket Vault (3,240 mJ/h Budget)", reading.vaultSummary()},
    };
    for (const auto& domain : domains) {
        GtkWidget* row = b.box(GTK_ORIENTATION_VERTICAL, 2);
        Builder::setMargins(row, 5, 8, 5, 8);
        Builder::append(row, b.label(domain.title, Family::System, 10.5, PANGO_WEIGHT_BOLD, 0));
        Builder::append(row, b.label(domain.body, Family::Monospace, 9.5, PANGO_WEIGHT_NORMAL, 2));
        Builder::append(almanac, row);
    }
    Builder::append(content, almanac);

    GtkWidget* sensors = b.card();
    Builder::append(sensors, b.label("📡 10 ON-DEVICE IPHONE SENSORS QUANTIZED TO EXACT INTEGERS (ℤ × ℚ)",
                                     Family::Monospace, 10, PANGO_WEIGHT_BOLD, 0));
    // A box of its own gives the sensor lines a spacing of 4 instead of the card's 5.
    GtkWidget* rows = b.box(GTK_ORIENTATION_VERTICAL, 4);
    for (const std::string& text : sensorRowTexts(reading))
        Builder::append(rows, b.label(text, Family::Monospace, 9.5, PANGO_WEIGHT_MEDIUM, 1));
    Builder::append(sensors, rows);
    Builder::append(content, sensors);
    return root;
}

}  // namespace bare_gtk
