// The plot set-up and the thermodynamic plots: tables fed through the bridge's
// callbacks, then the slots run as the engine's signals run them.
#include <QtTest>
#include <array>
#include <cmath>

#include "fake_engine.h"
#include "plot_support.h"

namespace {

const QColor first_colour("#029024");

// μB/k in K/T (CODATA 2010): the Brillouin argument of S = 1/2, g = 2 is μB·B/kT.
constexpr double mu_b_over_k = 0.671714;

// One observable with its keys, counters and slots.
struct Observable {
  const char* name;
  const char* grid_key;      // calculated columns
  const char* exp_cols_key;  // experimental columns
  const char* exp_key;
  const char* cal_key;
  QVector<double>** exp_data;
  QVector<double>** data;
  void (MainWindow::*exp_slot)();
  void (MainWindow::*cal_slot)();
  QList<QCustomPlot*> (*plots)(const PlotProbe&);
};

QList<QCustomPlot*> sus_plots(const PlotProbe& p) {
  return {p.ui()->sus_plot, p.ui()->chi_plot, p.ui()->invchi_plot};
}
QList<QCustomPlot*> mag_plots(const PlotProbe& p) {
  return {p.ui()->mag_plot, p.ui()->redmag_plot};
}
QList<QCustomPlot*> mce_plots(const PlotProbe& p) { return {p.ui()->mce_plot}; }
QList<QCustomPlot*> heat_plots(const PlotProbe& p) { return {p.ui()->heat_plot}; }

const Observable observables[] = {
    {"susceptibility", "susCalB", "susExpB", "sus_exp", "sus_cal", &sus_exp_data, &sus_data,
     &MainWindow::plot_sus_exp, &MainWindow::plot_sus, sus_plots},
    {"magnetisation", "magCalT", "magExpT", "mag_exp", "mag_cal", &mag_exp_data, &mag_data,
     &MainWindow::plot_mag_exp, &MainWindow::plot_mag, mag_plots},
    {"mce", "mceCalB", "mceExpB", "mce_exp", "mce_cal", &mce_exp_data, &mce_data,
     &MainWindow::plot_mce_exp, &MainWindow::plot_mce, mce_plots},
    {"heat", "heaCalB", "heaExpB", "hea_exp", "hea_cal", &heat_exp_data, &heat_data,
     &MainWindow::plot_heat_exp, &MainWindow::plot_heat, heat_plots},
};

}  // namespace

Q_DECLARE_METATYPE(const Observable*)

class PlotsThermoTest : public QObject {
  Q_OBJECT
  SettingsSandbox sandbox;

  // The engine's feed of one observable without measured data: the grid of
  // `columns` calculated columns and the empty experimental table.
  static void feed_without_points(const Observable& o, int columns) {
    for (int j = 0; j < columns; ++j) send_value(o.grid_key, columns, 2.0 + j);
    send_value(o.exp_cols_key, 0, 0);
  }

 private slots:
  void init() {
    sandbox.clear();
    fake_engine::reset();
  }

  void set_up_labels_interactions_and_scales() {
    MainWindow w;
    PlotProbe p(&w);
    const QStringList x = {"Field (T)",       "Field/Temperature (T K\u207b\u00b9)",
                           "Temperature (K)", "Temperature (K)",
                           "Temperature (K)", "Temperature (K)",
                           "Temperature (K)", "Field (T)",
                           "Field (T)"};
    const QStringList y = {"Magnetization (NA \u03bcB)",
                           "Magnetization (NA \u03bcB)",
                           "-\u0394S (J kg\u207b\u00b9 K\u207b\u00b9)",
                           "Cp (R)",
                           "\u03c7T (cm\u00b3 mol\u207b\u00b9 K)",
                           "\u03c7 (cm\u00b3 mol\u207b\u00b9)",
                           "1/\u03c7 (cm\u207b\u00b3 mol)",
                           "Energy (cm\u207b\u00b9)",
                           "Intensity"};
    const QList<QCustomPlot*> plots = p.plots();
    for (int i = 0; i < plots.size(); ++i) {
      QCOMPARE(plots[i]->xAxis->label(), x[i]);
      QCOMPARE(plots[i]->yAxis->label(), y[i]);
      QCOMPARE(plots[i]->interactions(), QCP::iRangeDrag | QCP::iRangeZoom);
      // An empty store: only the heat capacity starts logarithmic.
      const auto want = plots[i] == p.ui()->heat_plot ? QCPAxis::stLogarithmic : QCPAxis::stLinear;
      QCOMPARE(plots[i]->xAxis->scaleType(), want);
      QCOMPARE(plots[i]->yAxis->scaleType(), want);
      QVERIFY(!plots[i]->legend->visible());
    }
    QCOMPARE(colour_list.size(), 13);
    QCOMPARE(colour_list[0], first_colour);
    // The level diagram's axis rect exists but is not in the layout.
    QCOMPARE(p.ui()->epr_plot->plotLayout()->rowCount(), 1);
    QVERIFY(p.zee_rect() != nullptr);
  }

  void stored_scale_keys_apply_at_start() {
    {
      QSettings s;
      s.setValue("MagXLog", 1);
      s.setValue("ChiYLog", 5);  // only 1 means logarithmic
      s.setValue("HeatXLog", 0);
      s.setValue("HeatYLog", "log");  // not a number: linear
    }
    MainWindow w;
    PlotProbe p(&w);
    QCOMPARE(p.ui()->mag_plot->xAxis->scaleType(), QCPAxis::stLogarithmic);
    QCOMPARE(p.ui()->mag_plot->yAxis->scaleType(), QCPAxis::stLinear);
    QCOMPARE(p.ui()->chi_plot->yAxis->scaleType(), QCPAxis::stLinear);
    QCOMPARE(p.ui()->heat_plot->xAxis->scaleType(), QCPAxis::stLinear);
    QCOMPARE(p.ui()->heat_plot->yAxis->scaleType(), QCPAxis::stLinear);
  }

  void chi_and_inverse_chi_from_chi_t() {
    MainWindow w;
    PlotProbe p(&w);
    p.fresh_run();
    // S = 1/2, g = 2: the Curie constant 0.375 cm³ K/mol at every temperature.
    send_grid("susCalB", {0.1});
    send_value("susExpB", 0, 0);
    run_slot(w, &MainWindow::plot_sus_exp);
    QCOMPARE(plot_pending.load(), 0);
    send_table("sus_cal", 3, table({1, 2, 4}, {{0.375, 0.375, 0.375}}));
    run_slot(w, &MainWindow::plot_sus);
    QCOMPARE(plot_pending.load(), 0);
    QVERIFY(sus_data->isEmpty());

    QCustomPlot* sus = p.ui()->sus_plot;
    QCustomPlot* chi = p.ui()->chi_plot;
    QCustomPlot* inv = p.ui()->invchi_plot;
    for (QCustomPlot* plot : {sus, chi, inv}) {
      QCOMPARE(plot->graphCount(), 1);
      QCOMPARE(keys_of(plot->graph(0)), QVector<double>({1, 2, 4}));
      QVERIFY(!is_circle(plot->graph(0)));
      QCOMPARE(plot->graph(0)->lineStyle(), QCPGraph::lsLine);
      QVERIFY(near(plot->xAxis->range().lower, 1));
      QVERIFY(near(plot->xAxis->range().upper, 4));
    }
    QVERIFY(near_all(values_of(chi->graph(0)), {0.375, 0.1875, 0.09375}));
    QVERIFY(near_all(values_of(inv->graph(0)), {8.0 / 3, 16.0 / 3, 32.0 / 3}));
    // Ranges start at 0 and end 5 % above the data.
    QVERIFY(near(sus->yAxis->range().lower, 0) && near(sus->yAxis->range().upper, 0.39375));
    QVERIFY(near(chi->yAxis->range().lower, 0) && near(chi->yAxis->range().upper, 0.39375));
    QVERIFY(near(inv->yAxis->range().lower, 0) && near(inv->yAxis->range().upper, 11.2));
  }

  void graphs_and_colours_with_measured_points() {
    {
      QSettings s;
      s.setValue("line_size", 3);
      s.setValue("point_size", 5);
    }
    MainWindow w;
    PlotProbe p(&w);
    p.fresh_run();
    // Three calculated fields, two measured field columns.
    send_grid("susCalB", {0.1, 1, 5});
    send_value("susExpB", 2, 0);
    send_table("sus_exp", 2, table({2, 300}, {{0.30, 0.37}, {0.28, 0.36}}));
    run_slot(w, &MainWindow::plot_sus_exp);
    QCOMPARE(plot_pending.load(), 0);
    QVERIFY(sus_exp_data->isEmpty());
    send_table("sus_cal", 2, table({2, 300}, {{0.31, 0.375}, {0.30, 0.375}, {0.2, 0.37}}));
    run_slot(w, &MainWindow::plot_sus);

    for (QCustomPlot* plot : sus_plots(p)) {
      QCOMPARE(plot->graphCount(), 5);
      for (int i = 0; i < 5; ++i) {
        const QCPGraph* g = plot->graph(i);
        const bool measured = i < 2;
        QCOMPARE(is_circle(g), measured);
        QCOMPARE(g->lineStyle(), measured ? QCPGraph::lsNone : QCPGraph::lsLine);
        QCOMPARE(g->pen().color(), colour_list[measured ? i : i - 2]);
        QCOMPARE(g->pen().widthF(), 3.0);
        QCOMPARE(g->pen().style(), Qt::SolidLine);
        if (measured) QCOMPARE(g->scatterStyle().size(), 5.0);
      }
    }
    QVERIFY(near_all(values_of(p.ui()->sus_plot->graph(1)), {0.28, 0.36}));
    QVERIFY(near_all(values_of(p.ui()->chi_plot->graph(1)), {0.14, 0.0012}));
    QVERIFY(near_all(values_of(p.ui()->invchi_plot->graph(4)), {10, 300 / 0.37}));

    // A fit evaluation replaces the data without growing the graph list.
    send_table("sus_cal", 2, table({2, 300}, {{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}}));
    run_slot(w, &MainWindow::plot_sus);
    QCOMPARE(p.ui()->sus_plot->graphCount(), 5);
    QVERIFY(near_all(values_of(p.ui()->sus_plot->graph(4)), {0.3, 0.3}));
  }

  void legends_name_each_curve_data() {
    QTest::addColumn<const Observable*>("o");
    QTest::addColumn<QVector<double>>("grid");
    QTest::addColumn<bool>("measured");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("one curve: no legend")
        << &observables[0] << QVector<double>{0.1} << false << QStringList{"0.1 T"};
    QTest::newRow("temperatures of the magnetisation")
        << &observables[1] << QVector<double>{2, 4, 10} << false
        << QStringList{"2 K", "4 K", "10 K"};
    QTest::newRow("fields of the heat capacity")
        << &observables[3] << QVector<double>{0, 7} << false << QStringList{"0 T", "7 T"};
    QTest::newRow("measured and calculated")
        << &observables[0] << QVector<double>{0.1, 1} << true
        << QStringList{"0.1 T measured", "1 T measured", "0.1 T calculated", "1 T calculated"};
    QTest::newRow("one measured and one calculated curve")
        << &observables[2] << QVector<double>{5} << true
        << QStringList{"5 T measured", "5 T calculated"};
  }

  void legends_name_each_curve() {
    QFETCH(const Observable*, o);
    QFETCH(QVector<double>, grid);
    QFETCH(bool, measured);
    QFETCH(QStringList, names);
    MainWindow w;
    PlotProbe p(&w);
    p.fresh_run();
    const int n = grid.size();
    for (double v : grid) send_value(o->grid_key, n, v);
    send_value(o->exp_cols_key, measured ? n : 0, 0);
    QVector<QVector<double>> columns(n, QVector<double>({1.0, 2.0}));
    if (measured) send_table(o->exp_key, 2, table({2, 4}, columns));
    run_slot(w, o->exp_slot);
    send_table(o->cal_key, 2, table({2, 4}, columns));
    run_slot(w, o->cal_slot);
    // Every plot of the observable (the reduced magnetisation too) names its
    // curves; the legend shows only when there is more than one.
    for (QCustomPlot* plot : o->plots(p)) {
      QCOMPARE(legend_names(plot), names);
      QCOMPARE(plot->legend->visible(), names.size() > 1);
      // Measured and calculated curves of one field side by side.
      QCOMPARE(plot->legend->columnCount(), measured ? 2 : 1);
    }
  }

  void legend_keeps_clear_of_the_curves_data() {
    QTest::addColumn<QVector<double>>("first");
    QTest::addColumn<QVector<double>>("second");
    QTest::addColumn<int>("corner");
    // Two magnetisation curves over 0..7 T at the fields 0, 0.25, 0.5, 1, 2, 4, 7.
    // Saturating at once, they pass through the upper corners and start at the
    // origin: only the lower right is free.
    QTest::newRow("saturating")
        << QVector<double>{0, 0.8, 1, 1, 1, 1, 1} << QVector<double>{0, 0.6, 0.95, 1, 1, 1, 1}
        << int(Qt::AlignBottom | Qt::AlignRight);
    // Falling from the upper left: the upper right is free.
    QTest::newRow("falling")
        << QVector<double>{1, 0.3, 0.1, 0.05, 0.02, 0.01, 0} << QVector<double>{0.9, 0.2, 0.1, 0.05, 0.02, 0.01, 0}
        << int(Qt::AlignTop | Qt::AlignRight);
    // Straight lines from the origin to the upper right: the preferred upper
    // left stays.
    QTest::newRow("rising slowly")
        << QVector<double>{0, 0.036, 0.071, 0.14, 0.29, 0.57, 1}
        << QVector<double>{0, 0.018, 0.036, 0.07, 0.14, 0.28, 0.5}
        << int(Qt::AlignTop | Qt::AlignLeft);
  }

  void legend_keeps_clear_of_the_curves() {
    QFETCH(QVector<double>, first);
    QFETCH(QVector<double>, second);
    QFETCH(int, corner);
    MainWindow w;
    PlotProbe p(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    p.fresh_run();
    feed_without_points(observables[1], 2);
    run_slot(w, &MainWindow::plot_mag_exp);
    const QVector<double> fields = {0, 0.25, 0.5, 1, 2, 4, 7};
    send_table("mag_cal", fields.size(), table(fields, {first, second}));
    run_slot(w, &MainWindow::plot_mag);
    QCustomPlot* plot = p.ui()->mag_plot;
    p.ui()->tabWidget->setCurrentWidget(plot->parentWidget());
    plot->replot();
    QVERIFY(plot->legend->visible());
    QCOMPARE(int(plot->axisRect()->insetLayout()->insetAlignment(0)), corner);
    // No point of either curve lies under the legend.
    const QRectF legend = plot->legend->outerRect();
    for (int g = 0; g < plot->graphCount(); ++g)
      for (auto it = plot->graph(g)->data()->constBegin(); it != plot->graph(g)->data()->constEnd(); ++it)
        QVERIFY(!legend.contains(plot->xAxis->coordToPixel(it->key), plot->yAxis->coordToPixel(it->value)));
    // An exported picture of another shape finds its own clear corner, and the
    // window's plot its own again.
    plot->toPixmap(460, 345);
    plot->replot();
    QCOMPARE(int(plot->axisRect()->insetLayout()->insetAlignment(0)), corner);
  }

  void fourteenth_curve_takes_the_first_colour_again() {
    MainWindow w;
    PlotProbe p(&w);
    p.fresh_run();
    feed_without_points(observables[2], 14);
    run_slot(w, &MainWindow::plot_mce_exp);
    QVector<QVector<double>> columns(14, QVector<double>({1.0, 2.0}));
    send_table("mce_cal", 2, table({2, 4}, columns));
    run_slot(w, &MainWindow::plot_mce);
    QCOMPARE(p.ui()->mce_plot->graphCount(), 14);
    QCOMPARE(p.ui()->mce_plot->graph(13)->pen().color(), first_colour);
    QCOMPARE(p.ui()->mce_plot->graph(12)->pen().color(), colour_list[12]);
  }

  void double_click_resets_the_view() {
    MainWindow w;
    PlotProbe p(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    p.fresh_run();
    feed_without_points(observables[0], 1);
    run_slot(w, &MainWindow::plot_sus_exp);
    send_table("sus_cal", 3, table({1, 2, 4}, {{0.375, 0.375, 0.375}}));
    run_slot(w, &MainWindow::plot_sus);
    QCustomPlot* chi = p.ui()->chi_plot;
    const QCPRange x = chi->xAxis->range(), y = chi->yAxis->range();
    // Zoomed and panned away from the data, then double-clicked.
    chi->xAxis->setRange(30, 40);
    chi->yAxis->setRange(-5, -4);
    p.ui()->tabWidget->setCurrentWidget(chi->parentWidget());
    QTest::mouseDClick(chi, Qt::LeftButton, Qt::NoModifier, chi->rect().center());
    QCOMPARE(chi->xAxis->range(), x);
    QCOMPARE(chi->yAxis->range(), y);
    QVERIFY(near(y.lower, 0) && near(y.upper, 0.39375));
  }

  void palette_colours_are_distinct() {
    // No two curve colours may be one hue in two shades (as a bright and a dark
    // green were) or lie close together in CIE L*a*b*; every colour must stand
    // out from the white background.
    MainWindow w;
    auto lab = [](const QColor& c) {
      auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
      const double r = linear(c.redF()), g = linear(c.greenF()), b = linear(c.blueF());
      const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
      const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
      const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
      auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
      return std::array<double, 3>{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
    };
    auto distance = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
      return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
    };
    const std::array<double, 3> white = lab(Qt::white);
    for (int i = 0; i < colour_list.size(); ++i) {
      QVERIFY2(distance(lab(colour_list[i]), white) > 40, qPrintable(colour_list[i].name()));
      for (int j = i + 1; j < colour_list.size(); ++j) {
        const QColor a = colour_list[i], b = colour_list[j];
        const QString pair = a.name() + " " + b.name();
        QVERIFY2(distance(lab(a), lab(b)) > 28, qPrintable(pair));
        if (a.hsvSaturationF() > 0.3 && b.hsvSaturationF() > 0.3) {
          const int hue = std::abs(a.hsvHue() - b.hsvHue());
          QVERIFY2(std::min(hue, 360 - hue) >= 12, qPrintable(pair));
        }
      }
    }
  }

  void reduced_magnetisation_data() {
    QTest::addColumn<int>("measured_columns");
    QTest::addColumn<int>("redmag_graphs");
    QTest::addColumn<int>("first_curve");
    QTest::newRow("one measured column per temperature") << 2 << 4 << 2;
    QTest::newRow("fewer measured columns") << 1 << 2 << 0;
  }

  void reduced_magnetisation() {
    QFETCH(int, measured_columns);
    QFETCH(int, redmag_graphs);
    QFETCH(int, first_curve);
    MainWindow w;
    PlotProbe p(&w);
    p.fresh_run();
    // Brillouin S = 1/2, g = 2: M = tanh(μB·B/kT) NA μB, at 2 K and 4 K.
    const QVector<double> fields = {0, 1, 2};
    const QVector<double> temps = {2, 4};
    QVector<QVector<double>> m;
    for (double t : temps) {
      QVector<double> col;
      for (double b : fields) col << std::tanh(mu_b_over_k * b / t);
      m << col;
    }
    send_grid("magCalT", {2, 4});
    send_value("magExpT", measured_columns, 0);
    send_table("mag_exp", 3, table(fields, m.mid(0, measured_columns)));
    run_slot(w, &MainWindow::plot_mag_exp);
    QCOMPARE(plot_pending.load(), 0);
    send_table("mag_cal", 3, table(fields, m));
    run_slot(w, &MainWindow::plot_mag);
    QCOMPARE(plot_pending.load(), 0);

    QCustomPlot* mag = p.ui()->mag_plot;
    QCustomPlot* red = p.ui()->redmag_plot;
    QCOMPARE(mag->graphCount(), measured_columns + 2);
    QCOMPARE(red->graphCount(), redmag_graphs);
    for (int i = 0; i < red->graphCount(); ++i) QCOMPARE(is_circle(red->graph(i)), i < first_curve);
    // Reduced abscissa B / T_j; (1 T, 2 K) and (2 T, 4 K) meet at 0.5 T/K.
    const QCPGraph* at_2k = red->graph(first_curve);
    const QCPGraph* at_4k = red->graph(first_curve + 1);
    QVERIFY(near_all(keys_of(at_2k), {0, 0.5, 1}));
    QVERIFY(near_all(keys_of(at_4k), {0, 0.25, 0.5}));
    QVERIFY(near(values_of(at_2k)[1], 0.32377, 1e-5));
    QVERIFY(near(values_of(at_4k)[2], values_of(at_2k)[1]));
    QCOMPARE(at_2k->pen().color(), colour_list[0]);
    QCOMPARE(at_4k->pen().color(), colour_list[1]);
    if (first_curve == 2) QVERIFY(near_all(keys_of(red->graph(1)), {0, 0.25, 0.5}));
    // Magnetisation against the field, from 0 up to 5 % above the largest moment.
    QVERIFY(near_all(keys_of(mag->graph(measured_columns)), fields));
    QVERIFY(near(mag->yAxis->range().lower, 0));
    QVERIFY(near(mag->yAxis->range().upper, 1.05 * std::tanh(mu_b_over_k)));
  }

  void refused_tables_data() {
    QTest::addColumn<const Observable*>("o");
    for (const Observable& o : observables) QTest::newRow(o.name) << &o;
  }

  void refused_tables() {
    QFETCH(const Observable*, o);
    MainWindow w;
    PlotProbe p(&w);
    const QVector<double> good = table({2, 4}, {{1, 2}});

    // A measured table one value short: nothing drawn, the engine released, the
    // table kept until the next start; the calculated slot that follows finds no
    // graphs and draws nothing either.
    p.fresh_run();
    send_value(o->grid_key, 1, 2.0);
    send_value(o->exp_cols_key, 1, 0);
    send_table(o->exp_key, 2, table({2, 4}, {{1, 2}}).mid(0, 3));
    run_slot(w, o->exp_slot);
    QCOMPARE(plot_pending.load(), 0);
    QCOMPARE((*o->exp_data)->size(), 3);
    for (QCustomPlot* plot : o->plots(p)) QCOMPARE(plot->graphCount(), 0);
    send_table(o->cal_key, 2, good);
    run_slot(w, o->cal_slot);
    QCOMPARE(plot_pending.load(), 0);
    QVERIFY((*o->data)->isEmpty());
    for (QCustomPlot* plot : o->plots(p)) QCOMPARE(plot->graphCount(), 0);

    // A calculated table one value too many is not drawn.
    p.fresh_run();
    feed_without_points(*o, 1);
    run_slot(w, o->exp_slot);
    send_table(o->cal_key, 2, good + QVector<double>{7});
    run_slot(w, o->cal_slot);
    QCOMPARE(plot_pending.load(), 0);
    QCOMPARE((*o->data)->size(), 5);
    for (QCustomPlot* plot : o->plots(p)) QVERIFY(plot->graph(0)->data()->isEmpty());

    // After a stop: nothing drawn, the vector left for the next start.
    p.fresh_run();
    feed_without_points(*o, 1);
    run_slot(w, o->exp_slot);
    send_table(o->cal_key, 2, good);
    return_all.store(1);
    run_slot(w, o->cal_slot);
    return_all.store(0);
    QCOMPARE(plot_pending.load(), 0);
    QCOMPARE((*o->data)->size(), 4);
    for (QCustomPlot* plot : o->plots(p)) QVERIFY(plot->graph(0)->data()->isEmpty());
    // And the same table drawn when the run goes on.
    run_slot(w, o->cal_slot);
    QVERIFY((*o->data)->isEmpty());
    for (QCustomPlot* plot : o->plots(p)) QCOMPARE(plot->graph(0)->data()->size(), 2);
  }

  void lower_end_of_the_value_axis() {
    {
      QSettings s;
      s.setValue("HeatXLog", 0);
      s.setValue("HeatYLog", 0);
    }
    MainWindow w;
    PlotProbe p(&w);
    p.fresh_run();
    // The heat capacity's calculated curve keeps the lower end the data give.
    send_grid("heaCalB", {0});
    send_value("heaExpB", 0, 0);
    run_slot(w, &MainWindow::plot_heat_exp);
    send_table("hea_cal", 3, table({1, 2, 3}, {{0.2, 0.3, 0.4}}));
    run_slot(w, &MainWindow::plot_heat);
    QVERIFY(near(p.ui()->heat_plot->yAxis->range().lower, 0.2));
    QVERIFY(near(p.ui()->heat_plot->yAxis->range().upper, 0.42));

    // An entropy change that is negative everywhere stays in view: the range
    // runs from 5 % below the data up to 0.
    send_grid("mceCalB", {1});
    send_value("mceExpB", 0, 0);
    run_slot(w, &MainWindow::plot_mce_exp);
    send_table("mce_cal", 3, table({1, 2, 3}, {{-2, -1, -0.5}}));
    run_slot(w, &MainWindow::plot_mce);
    QVERIFY(near(p.ui()->mce_plot->yAxis->range().lower, -2.1));
    QVERIFY(near(p.ui()->mce_plot->yAxis->range().upper, 0));
  }

  void logarithmic_axes_show_every_point() {
    MainWindow w;  // empty store: heat capacity on logarithmic axes
    PlotProbe p(&w);
    p.fresh_run();
    send_grid("heaCalB", {0});
    send_value("heaExpB", 0, 0);
    run_slot(w, &MainWindow::plot_heat_exp);
    // A two-level Schottky anomaly (gap Δ/k = 1 K) from 0.05 K to 10 K.
    QVector<double> t, c;
    for (double x = 0.05; x <= 10.0; x *= 1.2) {
      const double y = 1.0 / x;
      t << x;
      c << y * y * std::exp(y) / ((1 + std::exp(y)) * (1 + std::exp(y)));
    }
    send_table("hea_cal", t.size(), table(t, {c}));
    run_slot(w, &MainWindow::plot_heat);
    QCustomPlot* heat = p.ui()->heat_plot;
    QCOMPARE(heat->yAxis->scaleType(), QCPAxis::stLogarithmic);
    const QCPRange r = heat->yAxis->range();
    QVERIFY(r.lower > 0);
    QVERIFY(r.lower <= *std::min_element(c.begin(), c.end()));
    QVERIFY(r.upper >= *std::max_element(c.begin(), c.end()));
    QVERIFY(heat->xAxis->range().lower <= 0.05 && heat->xAxis->range().upper >= 9.0);

    // A scale key switched between drawings applies at the next drawing.
    QSettings().setValue("HeatYLog", 0);
    send_table("hea_cal", t.size(), table(t, {c}));
    run_slot(w, &MainWindow::plot_heat);
    QCOMPARE(heat->yAxis->scaleType(), QCPAxis::stLinear);
    QCOMPARE(heat->xAxis->scaleType(), QCPAxis::stLogarithmic);
  }

  void drawn_through_the_engine_handshake() {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    MainWindow w;
    PlotProbe p(&w);
    cwd = dir.path();
    jobname = "curie";
    w.wd_selected = true;
    p.ui()->classic_box->setPlainText("opmode sim sm\n****end\n");
    fake_engine::reset([](void* gui) {
      send_plot_data("tot_dim", 2, 0);
      send_plot_data("sub_dim", 0, 0);
      send_plot_data("susCalB", 1, 0.1);
      send_plot_data("susExpB", 0, 0);
      send_plot_signal("susE", gui);
      for (double v : {1.0, 2.0, 0.375, 0.375}) send_plot_data("sus_cal", 2, v);
      send_plot_signal("susC", gui);
      // The table is drawn before the engine goes on.
      if (!sus_data->isEmpty() || plot_pending.load() != 0) fake_engine::text(gui, "not drawn");
      send_plot_data("magCalT", 1, 2.0);
      send_plot_data("magExpT", 0, 0);
      send_plot_signal("magE", gui);
      for (double v : {0.0, 1.0, 0.0, 0.3}) send_plot_data("mag_cal", 2, v);
      send_plot_signal("magC", gui);
    });
    w.start_task();
    QCOMPARE(WindowProbe(&w).status(), QString("Running"));
    QTRY_VERIFY(WindowProbe(&w).start()->isEnabled());
    QCOMPARE(fake_engine::calls().size(), size_t{1});
    QVERIFY(!p.ui()->output_box->toPlainText().contains("not drawn"));
    QCOMPARE(p.ui()->sus_plot->graphCount(), 1);
    QCOMPARE(p.ui()->sus_plot->graph(0)->data()->size(), 2);
    QCOMPARE(p.ui()->mag_plot->graph(0)->data()->size(), 2);
    QVERIFY(near_all(keys_of(p.ui()->redmag_plot->graph(0)), {0, 0.5}));
  }
};

QTEST_MAIN(PlotsThermoTest)
#include "plots_thermo_test.moc"
