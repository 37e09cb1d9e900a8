// Pens, point styles, axis scales and axis finishing shared by every plot of the
// main window.
#pragma once

#include <QPen>
#include <QSize>
#include <QString>
#include <QVector>
#include <Qt>
#include <cstdint>

class QCPAxis;
class QCPGraph;
class QCustomPlot;
class QSettings;

namespace plot_style {

// Number of curve colours; colour number c uses colour_list[c mod 13].
constexpr int colour_count = 13;

// Fills colour_list with the 13 curve colours, all clearly distinct on white.
void fill_colour_list();

// The solid pen of colour number c with the given width.
QPen curve_pen(int64_t c, double width);

// An experimental graph: circles of the given size, no connecting line.
void make_experimental(QCPGraph* graph, int64_t c, double width, int point_size);
// A calculated graph: straight lines between the points, no symbols.
void make_calculated(QCPGraph* graph, int64_t c, double width);

// Makes the axis logarithmic or linear (with tick marks to match); the range is
// kept.
void set_scale(QCPAxis* axis, bool log);
// Sets both axis scales of a thermodynamic plot from its two scale keys.
void set_scales(QCustomPlot* plot, int scale_keys_index, const QSettings& settings);

// Rescales the axis to the data of all its graphs.
void rescale(QCPAxis* axis);
// Both axes of the plot rescaled to their data, the value axis then stretched.
void fit_to_data(QCustomPlot* plot);
// Widens the range by the factor 1.05 about 0 (about the logarithmic centre on a
// logarithmic axis) without moving an end inwards, so no point leaves the view.
void stretch(QCPAxis* axis);
// Rescales a value axis to its data with 0 included, so that the range starts at
// 0 (ends at 0 when all values are negative), also for a constant curve; a
// logarithmic axis is only rescaled.
void rescale_from_zero(QCPAxis* axis);

// Axis finishing of a thermodynamic plot: the scales from the plot's two scale
// keys (read now), both axes rescaled to the data, the value axis started at 0
// when from_zero, then stretched.  The plot is not replotted.
void finish_thermo_axes(QCustomPlot* plot, int scale_keys_index, bool from_zero);

// Legend of a plot: off the plottables until a curve is added to it, drawn in
// the main axis rect.  After every layout of the plot (drawing, zoom, resize,
// export) the legend moves to the place along the top or bottom edge (left,
// centre or right) where it covers the least data; `corner` wins a tie.
void set_up_legend(QCustomPlot* plot, Qt::Alignment corner);
// The place of the plot's main axis rect where a legend of the given size
// covers the fewest data points and line segments: `preferred` first, then the
// top right, top left, top centre, bottom right, bottom left, bottom centre.
Qt::Alignment clearest_legend_place(const QCustomPlot* plot, const QSize& legend_size,
                                    Qt::Alignment preferred);
// Shows the legend exactly when it names more than one curve.
void show_legend_if_several(QCustomPlot* plot);
// Names a graph and lists it in its plot's legend.
void add_to_legend(QCPGraph* graph, const QString& name);

// The legend name of curve j, one curve per grid value ("2 K", "0.1 T"): value
// j of the grid with the unit, or the curve's number when the grid holds no
// value j.
QString grid_name(const QVector<double>* grid, int64_t j, const QString& unit);

// True when a table of `rows` rows and `columns` data columns after the abscissa
// has exactly the length of `data`.
bool table_fits(const QVector<double>* data, int64_t rows, int64_t columns);

}  // namespace plot_style
