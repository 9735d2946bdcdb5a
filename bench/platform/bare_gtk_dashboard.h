// SPDX-License-Identifier: Apache-2.0
#pragma once
// The app's native dashboard made from GTK's widgets with GTK's C API alone
// (GtkLabel, GtkButton, GtkBox, GtkScrolledWindow): no platform layer, no
// constraints and no drawn backgrounds or borders. The same tree as the
// controller's setupChrome() and applyScenario() make: the header with its tab
// row, then the guide, tuple, almanac and sensor cards, with the same texts
// (from the dashboard's tables and the kernel's reading of the scenario), fonts,
// line limits, spacings and button heights. The floor for what the app's
// screen costs on GTK's own widgets.

#include <gtk/gtk.h>

#include <string_view>

namespace bare_gtk {

// The dashboard for one scenario. widgetCount, when given, is increased by the
// number of widgets made.
GtkWidget* dashboard(std::string_view scenario = "quiet", int* widgetCount = nullptr);

}  // namespace bare_gtk
