/*
 * Styles the QCustomPlot plots. It supplies pens from a fixed palette, experimental and calculated
 * graph looks, axis scales taken from the preferences, axis rescaling and stretching, and legend
 * placement. The shared colour_list is filled on demand by curve_pen. finish_thermo_axes runs in a
 * fixed order: scales, then rescale, then stretch, so the stretch widens the fresh data range.
 * set_up_legend hooks place_legend onto every layout pass; place_legend asks
 * clearest_legend_place, which scores candidate boxes through count_covered and segment_meets.
 */
#include "plot_style.h"

#include <qcustomplot.h>

#include <QSettings>
#include <algorithm>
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
  // The palette is refilled whenever its size is off, so a pen asked for before fill_colour_list
  // still gets a colour.
  if (colour_list.size() != colour_count) fill_colour_list();
  // This maps any c, including negative ones, into 0..12: c = -1 gives 12, and c = 14 gives 1.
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
  // When the scale is unchanged, the existing ticker is kept.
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
    // The centre is the geometric mean, which needs both ends positive; otherwise the range is
    // left as it is.
    if (r.lower > 0 && r.upper > 0) axis->scaleRange(1.05, std::sqrt(r.lower * r.upper));
    return;
  }
  // About 0 as scaleRange(1.05, 0) for a range that holds 0; a range on one side
  // of 0 grows only outwards.
  axis->setRange(std::min(r.lower, 1.05 * r.lower), std::max(r.upper, 1.05 * r.upper));
}

void fit_to_data(QCustomPlot* plot) {
  rescale(plot->xAxis);
  rescale(plot->yAxis);
  stretch(plot->yAxis);
}

void rescale_from_zero(QCPAxis* axis) {
  // A logarithmic axis cannot hold 0.
  if (axis->scaleType() == QCPAxis::stLogarithmic) return rescale(axis);
  // The range starts as [0, 0], so expanding it always takes in 0: values from 3 to 7 give [0, 7].
  QCPRange range(0, 0);
  bool any = false;
  for (QCPAbstractPlottable* plottable : axis->plottables()) {
    bool found = false;
    // A plottable may use this axis either as its key axis or as its value axis.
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

void set_scales(QCustomPlot* plot, int scale_keys_index, const QSettings& settings) {
  const prefs::ScaleKeys& keys = prefs::scale_keys[scale_keys_index];
  set_scale(plot->xAxis, prefs::log_axis(settings, keys.x, keys.fallback));
  set_scale(plot->yAxis, prefs::log_axis(settings, keys.y, keys.fallback));
}

void finish_thermo_axes(QCustomPlot* plot, int scale_keys_index, bool from_zero) {
  // The settings are read anew on each call, so the current preferences apply.
  set_scales(plot, scale_keys_index, QSettings());
  rescale(plot->xAxis);
  if (from_zero)
    rescale_from_zero(plot->yAxis);
  else
    rescale(plot->yAxis);
  stretch(plot->yAxis);
}

namespace {

// Whether the segment from a to b passes through the rectangle (clipped
// against its four sides in turn).
bool segment_meets(const QRectF& r, QPointF a, QPointF b) {
  // Parametric clipping: [t0, t1] is the part of the segment still inside the sides checked so
  // far.
  double t0 = 0.0, t1 = 1.0;
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to this side lies wholly outside it when q is negative.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    // An empty interval means the segment misses the rectangle.
    if (t0 > t1) return false;
  }
  return true;
}

// Covered points and line segments of the rect's visible graphs in each box.
void count_covered(const QCPAxisRect* rect, const QVector<QRectF>& boxes, QVector<int>& counts) {
  for (const QCPGraph* graph : rect->graphs()) {
    if (!graph->visible()) continue;
    const QCPAxis* key_axis = graph->keyAxis();
    const QCPAxis* value_axis = graph->valueAxis();
    const bool lines = graph->lineStyle() != QCPGraph::lsNone;
    bool have_previous = false;
    QPointF previous;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
      const QPointF at(key_axis->coordToPixel(it->key), value_axis->coordToPixel(it->value));
      // A non-finite pixel breaks the curve, so no segment is counted across it.
      if (!std::isfinite(at.x()) || !std::isfinite(at.y())) {
        have_previous = false;
        continue;
      }
      // Segments count only for graphs that draw lines, and only from their second finite point
      // on.
      const bool segment = lines && have_previous;
      for (int b = 0; b < boxes.size(); ++b) {
        // Each point adds at most one to each box, whether it is covered as a point or through its
        // segment.
        if (boxes[b].contains(at) || (segment && segment_meets(boxes[b], previous, at)))
          ++counts[b];
      }
      previous = at;
      have_previous = true;
    }
  }
}

// Moves the legend of the main axis rect to its clearest place.
void place_legend(QCustomPlot* plot, Qt::Alignment preferred) {
  QCPLegend* legend = plot->legend;
  if (!legend || !legend->visible()) return;
  QCPLayoutInset* inset = plot->axisRect()->insetLayout();
  for (int i = 0; i < inset->elementCount(); ++i) {
    if (inset->elementAt(i) != legend) continue;
    const Qt::Alignment best =
        clearest_legend_place(plot, legend->outerRect().size(), preferred);
    // The layout is updated only when the alignment actually changes.
    if (best == inset->insetAlignment(i)) return;
    inset->setInsetAlignment(i, best);
    inset->update(QCPLayoutElement::upLayout);
    return;
  }
}

}  // namespace

Qt::Alignment clearest_legend_place(const QCustomPlot* plot, const QSize& legend_size,
                                    Qt::Alignment preferred) {
  // The preferred place comes first and is never added twice, so it wins ties.
  QVector<Qt::Alignment> order{preferred};
  for (Qt::Alignment v : {Qt::AlignTop, Qt::AlignBottom})
    for (Qt::Alignment h : {Qt::AlignRight, Qt::AlignLeft, Qt::AlignHCenter})
      if ((v | h) != preferred) order << (v | h);
  // The legend sits inside the margins of the rect's inset layout.
  const QCPAxisRect* rect = plot->axisRect();
  const QRectF area = rect->insetLayout()->rect();
  // A legend larger than the area is clamped to it, so the candidate boxes stay inside the area.
  const QSizeF size(std::min<double>(legend_size.width(), area.width()),
                    std::min<double>(legend_size.height(), area.height()));
  QVector<QRectF> boxes;
  for (Qt::Alignment a : order) {
    // An alignment with neither left nor right set is centred horizontally.
    const double x = (a & Qt::AlignLeft)    ? area.left()
                     : (a & Qt::AlignRight) ? area.right() - size.width()
                                            : area.center().x() - size.width() / 2;
    const double y = (a & Qt::AlignTop) ? area.top() : area.bottom() - size.height();
    // A few pixels of room around the legend: a curve just outside its frame
    // would still seem to run into it.
    boxes << QRectF(QPointF(x, y), size).adjusted(-6, -6, 6, 6);
  }
  QVector<int> counts(boxes.size(), 0);
  count_covered(rect, boxes, counts);
  int best = 0;
  for (int b = 1; b < counts.size(); ++b)
    if (counts[b] < counts[best]) best = b;
  return order[best];
}

void set_up_legend(QCustomPlot* plot, Qt::Alignment corner) {
  // Graphs enter the legend only through add_to_legend.
  plot->setAutoAddPlottableToLegend(false);
  plot->axisRect()->insetLayout()->setInsetAlignment(0, corner);
  plot->legend->setBrush(QColor(255, 255, 255, 210));
  plot->legend->setBorderPen(QPen(QColor(160, 160, 160)));
  QFont font = plot->legend->font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  plot->legend->setFont(font);
  // The legend stays hidden until show_legend_if_several finds more than one entry.
  plot->legend->setVisible(false);
  // The plot is the connection's context, and the captured corner stays the preferred place on
  // every layout.
  QObject::connect(plot, &QCustomPlot::afterLayout, plot,
                   [plot, corner] { place_legend(plot, corner); });
}

void show_legend_if_several(QCustomPlot* plot) {
  plot->legend->setVisible(plot->legend->itemCount() > 1);
}

void add_to_legend(QCPGraph* graph, const QString& name) {
  graph->setName(name);
  graph->addToLegend();
}

QString grid_name(const QVector<double>* grid, int64_t j, const QString& unit) {
  // With the grid {2, 5} and unit "K", j = 1 gives "5 K", while j = 2 gives "#3".
  if (grid && j < grid->size())
    return QString::number(grid->at(static_cast<int>(j)), 'g', 6) + QLatin1Char(' ') + unit;
  return QStringLiteral("#%1").arg(j + 1);
}

bool table_fits(const QVector<double>* data, int64_t rows, int64_t columns) {
  if (!data || rows < 0 || columns < 0) return false;
  // The +1 counts the abscissa column: 10 rows with 3 data columns need 40 values.
  return (columns + 1) * rows == static_cast<int64_t>(data->size());
}

}  // namespace plot_style
