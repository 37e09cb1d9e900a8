// The display preferences kept in the settings store: their keys and the
// defaults every reader uses.  They are read at every use, never cached; only the
// preferences dialog writes them.
#pragma once

#include <QSettings>

namespace prefs {

constexpr int default_fontsize = 16;
constexpr int default_point_size = 8;
constexpr int default_line_size = 2;
constexpr int default_epr_zeeman = 1;

// The two scale keys of one thermodynamic plot (1 = logarithmic axis).
struct ScaleKeys {
  const char* x;
  const char* y;
  int fallback;  // value when the key is absent
};

// The seven thermodynamic plots in the order every list of preferences takes them.
enum Plot { Mag, Redmag, MCE, Heat, Sus, Chi, OneOnChi, thermo_plot_count };

inline constexpr ScaleKeys scale_keys[thermo_plot_count] = {
    {"MagXLog", "MagYLog", 0},          {"RedmagXLog", "RedmagYLog", 0}, {"MCEXLog", "MCEYLog", 0},
    {"HeatXLog", "HeatYLog", 1},        {"SusXLog", "SusYLog", 0},       {"ChiXLog", "ChiYLog", 0},
    {"OneOnChiXLog", "OneOnChiYLog", 0}};

// A scale key means logarithmic only for the value 1; a value that is not a
// number reads as 0.
inline bool log_axis(const QSettings& settings, const char* key, int fallback) {
  return settings.value(key, fallback).toInt() == 1;
}

// Pen width of every curve, circle outline and arrow.
inline double line_size(const QSettings& settings) {
  return settings.value("line_size", default_line_size).toDouble();
}

// Size of the circles of experimental points, as the drawing slots read it.
inline int point_size(const QSettings& settings) {
  return settings.value("point_size", default_point_size).toInt();
}

// The EPR level diagram is wanted in simulations only for the value 1.
inline bool epr_zeeman(const QSettings& settings) {
  return settings.value("EPRZeeman", default_epr_zeeman).toInt() == 1;
}

}  // namespace prefs
