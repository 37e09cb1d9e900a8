#include "plot_style.h"

#include <qcustomplot.h>

#include <QSettings>
#include <cmath>

#include "mainwindow.h"
#include "preferences.h"

namespace plot_style {

void fill_colour_list() {
  // Green, blue, red, orange, violet, black, teal, brown, lime, magenta, gray,
  // gold and sky blue: each a hue of its own (or no hue), far apart in
  // lightness and colour, and dark enough to read on white.
  static const char* const names[colour_count] = {
      "#029024", "#045CBB", "#E5051E", "#EB8404", "#9126DA", "#262626", "#0A9391",
      "#9F3701", "#9BB000", "#F702AE", "#848484", "#D6AC07", "#11A1D4"};
  colour_list.clear();
  for (const char* name : names) colour_list.append(QColor(QLatin1String(name)));
}

QPen curve_pen(int64_t c, double width) {
  if (colour_list.size() != colour_count) fill_colour_list();
  const int64_t i = ((c % colour_count) + colour_count) % colour_count;
  return QPen(QBrush(colour_list[static_cast<int>(i)], Qt::SolidPattern), width);
}

void make_experimental(QCPGraph* graph, int64_t c, double width, int point_size) {
  graph->setPen(curve_pen(c, width));
  graph->setLineStyle(QCPGraph::lsNone);
  graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, point_size));
}

void make_calculated(QCPGraph* graph, int64_t c, double width) {
  graph->setPen(curve_pen(c, width));
  graph->setLineStyle(QCPGraph::lsLine);
  graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
}

void set_scale(QCPAxis* axis, bool log) {
  const QCPAxis::ScaleType wanted = log ? QCPAxis::stLogarithmic : QCPAxis::stLinear;
  if (axis->scaleType() == wanted) return;
  axis->setScaleType(wanted);
  if (log)
    axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTickerLog));
  else
    axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
}

void rescale(QCPAxis* axis) { axis->rescale(false); }

void stretch(QCPAxis* axis) {
  const QCPRange r = axis->range();
  if (axis->scaleType() == QCPAxis::stLogarithmic) {
    if (r.lower > 0 && r.upper > 0) axis->scaleRange(1.05, std::sqrt(r.lower * r.upper));
    return;
  }
  // About 0 as scaleRange(1.05, 0) for a range that holds 0; a range on one side
  // of 0 grows only outwards.
  axis->setRange(std::min(r.lower, 1.05 * r.lower), std::max(r.upper, 1.05 * r.upper));
}

void rescale_from_zero(QCPAxis* axis) {
  if (axis->scaleType() == QCPAxis::stLogarithmic) return rescale(axis);
  QCPRange range(0, 0);
  bool any = false;
  for (QCPAbstractPlottable* plottable : axis->plottables()) {
    bool found = false;
    const QCPRange r = plottable->keyAxis() == axis ? plottable->getKeyRange(found)
                                                    : plottable->getValueRange(found);
    if (!found) continue;
    range.expand(r);
    any = true;
  }
  // A range of no width (a zero curve) or without data is left to the toolkit.
  if (!any || !QCPRange::validRange(range)) return rescale(axis);
  axis->setRange(range);
}

void finish_thermo_axes(QCustomPlot* plot, int scale_keys_index, bool from_zero) {
  const prefs::ScaleKeys& keys = prefs::scale_keys[scale_keys_index];
  {
    QSettings settings;
    set_scale(plot->xAxis, prefs::log_axis(settings, keys.x, keys.fallback));
    set_scale(plot->yAxis, prefs::log_axis(settings, keys.y, keys.fallback));
  }
  rescale(plot->xAxis);
  if (from_zero)
    rescale_from_zero(plot->yAxis);
  else
    rescale(plot->yAxis);
  stretch(plot->yAxis);
}

void set_up_legend(QCustomPlot* plot, Qt::Alignment corner) {
  plot->setAutoAddPlottableToLegend(false);
  plot->axisRect()->insetLayout()->setInsetAlignment(0, corner);
  plot->legend->setBrush(QColor(255, 255, 255, 210));
  plot->legend->setBorderPen(QPen(QColor(160, 160, 160)));
  QFont font = plot->legend->font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  plot->legend->setFont(font);
  plot->legend->setVisible(false);
}

void show_legend_if_several(QCustomPlot* plot) {
  plot->legend->setVisible(plot->legend->itemCount() > 1);
}

void add_to_legend(QCPGraph* graph, const QString& name) {
  graph->setName(name);
  graph->addToLegend();
}

QStringList grid_names(const QVector<double>* grid, int64_t count, const QString& unit) {
  QStringList names;
  for (int64_t j = 0; j < count; ++j) {
    if (grid && j < grid->size())
      names << QString::number(grid->at(static_cast<int>(j)), 'g', 6) + QLatin1Char(' ') + unit;
    else
      names << QStringLiteral("#%1").arg(j + 1);
  }
  return names;
}

bool table_fits(const QVector<double>* data, int64_t rows, int64_t columns) {
  if (!data || rows < 0 || columns < 0) return false;
  return (columns + 1) * rows == static_cast<int64_t>(data->size());
}

}  // namespace plot_style
