// SPDX-License-Identifier: Apache-2.0
#pragma once
// The dashboard's button tables: the tabs, the study tours, the scenario
// buttons and the web pane's study bar, each in button order (leading to trailing edge). The header and the
// cards build their buttons from them, tab switching looks up what a tab shows,
// and the usage text, the manual page and the benchmarks list their keys from
// them. Plain data, no platform types, so a build-time tool can read it too.
//
// The first row of each table is the launch default (the controller's initial
// tab and tour; the kernel's first scenario).

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace Dashboard {

// What a tab shows.
enum class TabPane {
    AllCards,     // the native cards, all four
    SensorCards,  // the native tuple and sensor cards only
    StudioPage,   // the web pane with the studio page of the active scenario
    HologramPage, // the web pane with the hologram page
};

constexpr bool showsNativeCards(TabPane pane) {
    return pane == TabPane::AllCards || pane == TabPane::SensorCards;
}

struct TabRow {
    std::string_view key;
    std::string_view title;
    TabPane pane;
};

inline constexpr auto tabTable = std::to_array<TabRow>({
    {"almanack", "🌅 Almanack", TabPane::AllCards},
    {"sensors", "📡 10 Sensors", TabPane::SensorCards},
    {"studio", "🗣️ 3D Studio", TabPane::StudioPage},
    {"hologram", "🌌 Hologram", TabPane::HologramPage},
});

// A key that no tab has shows all the native cards.
constexpr TabPane tabPane(std::string_view key) {
    const auto* row = std::find_if(tabTable.begin(), tabTable.end(), [key](const TabRow& r) { return r.key == key; });
    return row == tabTable.end() ? TabPane::AllCards : row->pane;
}

// A tour button records its key and shows its quote in the speech label.
struct StudyTourRow {
    std::string_view key;
    std::string_view title;
    std::string_view quote;
};

inline constexpr auto studyTourTable = std::to_array<StudyTourRow>({
    {"study65", "🌌 Study 65",
     "“Study 65 Cosmology & Exascale Shear: We audited 100% of the 269,877-byte Argonne HACC GenericIO, "
     "AbacusSummit & DESI DR1 corpus. Float32 suffers 8,192× origin shear, 98.7% (828/839) dark-matter velocity "
     "freeze-out, and 6.52M ly MPI rank drift. OQX-8D Int64 milliparsecs gives 1 mpc resolution everywhere with 0 "
     "freeze, 0 drift, and 0 NaNs!”"},
    {"study60", "🛡️ Sky 60",
     "“Study 60 Sovereign Sky Shield: 32-bit float acoustic accumulators stagnate after 8.4 s at 48 kHz. Our "
     "8-bin Integer Goertzel (481/547 > 3/5) + Fraction-Free Bareiss 3D Hyperbolic Multilateration (det=4B) across "
     "-420 m Dead Sea elevation gives +32m earlier drone warning and +6m ballistic warning at 3,240 mJ/h!”"},
    {"study59", "🦾 Hand 59",
     "“Study 59 Dexterous Hand Force-Closure: Cloud 50B GPU models take 100 ms, letting glass vials slip 4.9 cm and "
     "shatter in 5 ms. Our pure Swift 6.4 ARM CPU law evaluates 21 MANO joints in 0.64 ms via Cayley SO(3,Q) and "
     "Ferrari-Canny integer wrench-hull force-closure, cutting PWM to 0 when shear > 1/20!”"},
    {"storm", "🌀 Storm 09",
     "“Study 09 Planetary Weather & Hurricane Lock: Running on a 45 W Mac in < 1 ms at $0.002/run, our S⁴ "
     "Hexagonal lattice conserves 0 g mass drift and 0 mJ enthalpy drift over 6 weeks, locking Category 4–5 rapid "
     "intensification 4 to 6 days ahead!”"},
    {"study56", "🧮 MATH 56",
     "“Study 56 Competition MATH 12,500 Audit: We audited all 12,500 MATH problems and 815,632 step-scored LLM "
     "solutions, proving GPU batch non-associativity causes temp-0 drift and recovering 4,825 correct answers marked "
     "false by string-matching graders!”"},
});

// The web pane's study bar: each button loads "/ide#" + its key.
struct StudyBarRow {
    std::string_view key;
    std::string_view title;
};

inline constexpr auto studyBarTable = std::to_array<StudyBarRow>({
    {"study-65", "🌌 Study 65"},
    {"study-60", "🛡️ Sky 60"},
    {"study-59", "🦾 Hand 59"},
    {"weather-globe", "🌀 Globe 09"},
});

// The keys are the kernel's scenario keys; a scenario the kernel has but this
// table lacks gets no button.
struct ScenarioButtonRow {
    std::string_view key;
    std::string_view title;
};

inline constexpr auto scenarioButtonTable = std::to_array<ScenarioButtonRow>({
    {"quiet", "🌤️ Quiet Day"},
    {"hurricane", "🌀 Cat-5 Storm"},
    {"seismic", "🌍 Seismic 1.4g"},
    {"sky-shield", "🛡️ Sky Shield"},
    {"solar-flare", "☀️ Solar X-Flare"},
});
// The first three buttons go into the first scenario row, the rest into the second.
inline constexpr std::size_t scenariosInFirstRow = 3;

// A table's keys in its order.
template <typename Table>
std::vector<std::string_view> keysOf(const Table& table) {
    std::vector<std::string_view> keys;
    for (const auto& row : table) keys.push_back(row.key);
    return keys;
}

}  // namespace Dashboard
