// The Zeeman diagram, the EPR spectra with the level diagram and its direction
// browser, and the states listing.
#include "plots_epr.h"

#include <QScrollBar>
#include <QtTest>
#include <cmath>

#include "fake_engine.h"
#include "plot_support.h"

namespace {

// μB/(hc) in cm⁻¹/T (CODATA 2010).
constexpr double mu_b_cm = 0.466864;

}  // namespace

class PlotsEprTest : public QObject {
  Q_OBJECT
  SettingsSandbox sandbox;
  QTemporaryDir tmp;

 private slots:
  void init() {
    sandbox.clear();
    fake_engine::reset();
  }

  void zeeman_diagram() {
    MainWindow w;
    PlotProbe p(&w);
    p.fresh_run();
    // 20 levels: pairs ±(g/2)·μB·B with g = 2 for level pair i, shifted by i cm⁻¹.
    const int levels = 20;
    const QVector<double> field = {0, 0.5, 1};
    QVector<QVector<double>> energies;
    for (int i = 0; i < levels; ++i) {
      QVector<double> col;
      for (double b : field) col << (i / 2) + (i % 2 == 0 ? -1 : 1) * mu_b_cm * b;
      energies << col;
    }
    send_value("tot_dim", levels, 0);
    send_table("zee_cal", 3, table(field, energies));
    run_slot(w, &MainWindow::plot_zeeman);
    QCOMPARE(plot_pending.load(), 0);
    QVERIFY(zeeman_data->isEmpty());
    QCustomPlot* plot = p.ui()->zeeman_plot;
    QCOMPARE(plot->graphCount(), levels);
    for (int i = 13; i < levels; ++i) QCOMPARE(plot->graph(i)->pen().color(), colour_list[i - 13]);
    QVERIFY(near(values_of(plot->graph(0))[2], -0.466864));
    QVERIFY(near(values_of(plot->graph(1))[2], 0.466864));
    // No lower bound: the lowest level keeps room below it.
    QVERIFY(near(plot->yAxis->range().lower, -1.05 * mu_b_cm));
    QVERIFY(near(plot->yAxis->range().upper, 1.05 * (9 + mu_b_cm)));

    // Redrawn from nothing; a table one value short is not drawn.
    send_value("tot_dim", 2, 0);
    send_table("zee_cal", 3, table(field, energies.mid(0, 2)));
    run_slot(w, &MainWindow::plot_zeeman);
    QCOMPARE(plot->graphCount(), 2);
    send_table("zee_cal", 3, table(field, energies.mid(0, 2)).mid(1));
    run_slot(w, &MainWindow::plot_zeeman);
    QCOMPARE(plot_pending.load(), 0);
    QCOMPARE(zeeman_data->size(), 8);
    QCOMPARE(plot->graphCount(), 2);
  }

  void spectra_layout_data() {
    QTest::addColumn<bool>("measured");
    QTest::newRow("without measured spectra") << false;
    QTest::newRow("with measured spectra") << true;
  }

  void spectra_layout() {
    QFETCH(bool, measured);
    MainWindow w;
    PlotProbe p(&w);
    p.fresh_run("fit");
    // Two frequencies at three temperatures: six spectra of four field points.
    send_epr_grids(2, 3);
    if (measured) send_table("epr_exp", 4, spectra(6, 4, 0.5));
    run_slot(w, &MainWindow::plot_epr_exp);
    QCOMPARE(plot_pending.load(), 0);
    QVERIFY(epr_exp_data->isEmpty());
    QCustomPlot* plot = p.ui()->epr_plot;
    QCOMPARE(plot->graphCount(), 12);

    send_table("epr_cal", 4, spectra(6, 4));
    run_slot(w, &MainWindow::plot_epr);
    QCOMPARE(plot_pending.load(), 0);
    // A fit empties the spectra and never arms the browser.
    QVERIFY(epr_data->isEmpty());
    QVERIFY(!p.zee_shown());
    QCOMPARE(plot->graphCount(), 12);
    for (int s = 0; s < 6; ++s) {
      const QCPGraph* first = plot->graph(s);
      const QCPGraph* second = plot->graph(6 + s);
      QCOMPARE(first->pen().color(), colour_list[s]);
      QCOMPARE(second->pen().color(), colour_list[s]);
      const QCPGraph* curve = measured ? second : first;
      QCOMPARE(curve->lineStyle(), QCPGraph::lsLine);
      QVERIFY(!is_circle(curve));
      // Spectrum s occupies elements (s + 1)·4 … (s + 1)·4 + 3.
      QCOMPARE(values_of(curve),
               QVector<double>({100.0 * s, 100.0 * s + 1, 100.0 * s + 2, 100.0 * s + 3}));
      QVERIFY(near_all(keys_of(curve), {0.3, 0.31, 0.32, 0.33}));
      if (measured) {
        QVERIFY(is_circle(first));
        QCOMPARE(first->lineStyle(), QCPGraph::lsNone);
        QCOMPARE(values_of(first)[0], 0.5 + 100 * s);
      } else {
        QVERIFY(second->data()->isEmpty());
      }
    }
    QVERIFY(near(plot->yAxis->range().upper, 1.05 * (measured ? 503.5 : 503)));
    // Each spectrum is named by its frequency and temperature, measured and
    // calculated apart when both are shown.
    QStringList names;
    for (const char* f : {"9.5 GHz", "10.5 GHz"})
      for (const char* t : {"2 K", "3 K", "4 K"}) names << QString(f) + ", " + t;
    QStringList expected = names;
    if (measured) {
      expected.clear();
      for (const QString& n : names) expected << n + " measured";
      for (const QString& n : names) expected << n + " calculated";
    }
    QCOMPARE(legend_names(plot), expected);
    QVERIFY(plot->legend->visible());
  }

  void legend_rows_data() {
    QTest::addColumn<int>("frequencies");
    QTest::addColumn<int>("temperatures");
    QTest::addColumn<bool>("measured");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::newRow("two bands") << 2 << 1 << false << 1 << 2;
    QTest::newRow("two bands, measured and calculated") << 2 << 1 << true << 2 << 2;
    QTest::newRow("one spectrum, measured and calculated") << 1 << 1 << true << 2 << 1;
    QTest::newRow("six spectra, three to a row") << 2 << 3 << true << 4 << 3;
  }

  void legend_rows() {
    QFETCH(int, frequencies);
    QFETCH(int, temperatures);
    QFETCH(bool, measured);
    QFETCH(int, rows);
    QFETCH(int, columns);
    MainWindow w;
    PlotProbe p(&w);
    p.fresh_run("fit");
    send_epr_grids(frequencies, temperatures);
    if (measured) send_table("epr_exp", 4, spectra(frequencies * temperatures, 4, 0.5));
    run_slot(w, &MainWindow::plot_epr_exp);
    QCPLegend* legend = p.ui()->epr_plot->legend;
    QCOMPARE(legend->rowCount(), rows);
    QCOMPARE(legend->columnCount(), columns);
    // The calculated spectra start a row of their own.
    if (measured && frequencies * temperatures <= 3)
      QVERIFY(legend_names(p.ui()->epr_plot)[frequencies * temperatures].endsWith(" calculated") &&
              qobject_cast<QCPPlottableLegendItem*>(legend->element(1, 0))
                  ->plottable()->name().endsWith(" calculated"));
  }

  // The legend of the spectra covers no part of them, their baseline included:
  // with dips from a baseline near the top edge, only the lower right is free.
  void legend_keeps_clear_of_the_spectra() {
    MainWindow w;
    PlotProbe p(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    p.fresh_run("fit");
    send_epr_grids(2, 1);
    run_slot(w, &MainWindow::plot_epr_exp);
    QVector<double> field, first, second;
    for (int b = 0; b <= 40; ++b) {
      const double x = 0.30 + 0.001 * b;
      field << x;
      first << 0.1 * std::exp(-std::pow((x - 0.301) / 0.001, 2)) -
                   std::exp(-std::pow((x - 0.305) / 0.002, 2));
      second << -std::exp(-std::pow((x - 0.318) / 0.002, 2));
    }
    send_table("epr_cal", 41, table(field, {first, second}));
    run_slot(w, &MainWindow::plot_epr);
    QCustomPlot* plot = p.ui()->epr_plot;
    p.ui()->tabWidget->setCurrentWidget(p.ui()->tab_9);
    plot->replot();
    QVERIFY(plot->legend->visible());
    QCOMPARE(int(plot->axisRect()->insetLayout()->insetAlignment(0)),
             int(Qt::AlignBottom | Qt::AlignRight));
    const QRectF legend = plot->legend->outerRect();
    for (int g = 0; g < plot->graphCount(); ++g)
      for (auto it = plot->graph(g)->data()->constBegin(); it != plot->graph(g)->data()->constEnd(); ++it)
        QVERIFY(!legend.contains(plot->xAxis->coordToPixel(it->key), plot->yAxis->coordToPixel(it->value)));
  }

  void spectra_get_the_larger_share_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("default size") << QSize(1000, 600);
    QTest::newRow("large window") << QSize(1600, 1000);
  }

  // The spectra are what an EPR run is for: under them the level diagram gets
  // the smaller share of the plot's height, also at the default window size,
  // and keeps a readable height of its own.
  void spectra_get_the_larger_share() {
    QFETCH(QSize, window);
    QSettings().setValue("window_width", window.width());
    QSettings().setValue("window_height", window.height());
    MainWindow w;
    PlotProbe p(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    feed_epr_diagram(w, p, 3);
    run_slot(w, &MainWindow::plot_epr);
    p.ui()->tabWidget->setCurrentWidget(p.ui()->tab_9);
    p.ui()->epr_plot->replot();
    const int spectra = p.ui()->epr_plot->axisRect()->rect().height();
    const int diagram = p.zee_rect()->rect().height();
    QVERIFY2(spectra >= 1.5 * diagram && diagram >= 25,
             qPrintable(QString("spectra %1 px, diagram %2 px").arg(spectra).arg(diagram)));
  }

  void epr_refused_tables() {
    MainWindow w;
    PlotProbe p(&w);
    p.fresh_run("sim");
    send_epr_grids(1, 1);
    send_table("epr_exp", 3, spectra(1, 3).mid(1));  // one short
    run_slot(w, &MainWindow::plot_epr_exp);
    QCOMPARE(plot_pending.load(), 0);
    QCOMPARE(p.ui()->epr_plot->graphCount(), 0);
    // The calculated spectra find no graphs: nothing drawn, no crash.
    send_table("epr_cal", 3, spectra(1, 3));
    run_slot(w, &MainWindow::plot_epr);
    QCOMPARE(plot_pending.load(), 0);
    QVERIFY(epr_data->isEmpty());
    QCOMPARE(p.ui()->epr_plot->graphCount(), 0);
    // After a stop nothing is drawn.
    return_all.store(1);
    send_value("tot_dim", 1, 0);
    return_all.store(0);
    send_table("zee_cal", 1, {1.0, 2.0});
    return_all.store(1);
    run_slot(w, &MainWindow::plot_zeeman);
    run_slot(w, &MainWindow::plot_epr);
    return_all.store(0);
    QCOMPARE(plot_pending.load(), 0);
    QCOMPARE(p.ui()->zeeman_plot->graphCount(), 0);
    QCOMPARE(zeeman_data->size(), 2);
  }

  void level_diagram_and_direction_browser() {
    MainWindow w;
    PlotProbe p(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    feed_epr_diagram(w, p, 3);
    run_slot(w, &MainWindow::plot_epr);
    QCOMPARE(plot_pending.load(), 0);
    QVERIFY(p.zee_shown());
    QCOMPARE(p.ui()->epr_slider->maximum(), 3);
    QCOMPARE(p.ui()->epr_slider->value(), 1);
    QCOMPARE(epr_data->size(), 15);  // kept for the diagram's field axis

    QCPAxisRect* rect = p.zee_rect();
    QCOMPARE(p.ui()->epr_plot->plotLayout()->rowCount(), 2);
    QCOMPARE(rect->axis(QCPAxis::atLeft)->label(), QString("Energy (cm\u207b\u00b9)"));
    QCOMPARE(rect->graphs().size(), 4);
    QCOMPARE(p.ui()->epr_plot->graphCount(), 4 + 4);  // four spectra graphs first
    // The legend names the two spectra, not the levels of the diagram.
    QCOMPARE(legend_names(p.ui()->epr_plot), QStringList({"9.5 GHz", "10.5 GHz"}));
    QCOMPARE(p.dir_label()->text(),
             QString("x = 0.0000,y = 0.0000,z = 1.0000; \u03b8 = 0.00, \u03c6 = 0.00"));
    // All levels of all directions (0 to 23.4 cm-1) with 5 % of room on each
    // side, so the outer levels are not drawn on the frame.
    const QCPRange energy = rect->axis(QCPAxis::atLeft)->range();
    QVERIFY(near(energy.lower, -1.17) && near(energy.upper, 24.57));
    // The field axes of spectra and diagram line up, although the intensity
    // labels ("500") are wider than the energy labels ("20").
    p.ui()->tabWidget->setCurrentWidget(p.ui()->tab_9);
    p.ui()->epr_plot->replot();
    const QRect spectra_area = p.ui()->epr_plot->axisRect()->rect();
    QCOMPARE(rect->rect().left(), spectra_area.left());
    QCOMPARE(rect->rect().right(), spectra_area.right());

    // Direction 2 (subdim 0, 4 levels): level k starts at element 5·(k + 4).
    p.ui()->epr_slider->setValue(2);
    QCOMPARE(p.dir_index(), 2);
    QCOMPARE(rect->graphs().size(), 4);
    for (int k = 0; k < 4; ++k) {
      QCOMPARE(rect->graphs()[k]->pen().color(), colour_list[k]);
      QVERIFY(near_all(values_of(rect->graphs()[k]),
                       {10.0 + k, 10.1 + k, 10.2 + k, 10.3 + k, 10.4 + k}));
      QVERIFY(near_all(keys_of(rect->graphs()[k]), {0.3, 0.31, 0.32, 0.33, 0.34}));
    }
    QVERIFY(p.dir_label()->text().startsWith("x = 0.4794,y = 0.0000,z = 0.8776; \u03b8 = 28.65"));
    // One arrow per frequency, at the resonance field from level to level; the
    // arrow of frequency 1 and direction 2 is at element (1·3 + 1)·4 = 16.
    QCOMPARE(p.markers().size(), 2);
    QCOMPARE(p.ui()->epr_plot->itemCount(), 2);
    const QCPItemLine* arrow = p.markers()[1];
    QVERIFY(near(arrow->start->coords().x(), 0.311) && near(arrow->end->coords().x(), 0.311));
    QVERIFY(near(arrow->start->coords().y(), 10) && near(arrow->end->coords().y(), 12));
    QCOMPARE(arrow->start->keyAxis(), rect->axis(QCPAxis::atBottom));
    QCOMPARE(arrow->clipAxisRect(), rect);
    QCOMPARE(arrow->head().style(), QCPLineEnding::esSpikeArrow);
    QCOMPARE(arrow->pen().color(), colour_list[1]);

    // The energy axis stays put while browsing; spectra graphs are untouched.
    p.ui()->epr_slider->setValue(3);
    QCOMPARE(rect->axis(QCPAxis::atLeft)->range(), energy);
    p.ui()->epr_slider->setValue(1);
    QCOMPARE(rect->axis(QCPAxis::atLeft)->range(), energy);
    QCOMPARE(p.ui()->epr_plot->graphCount(), 8);
    QCOMPARE(values_of(p.ui()->epr_plot->graph(1))[0], 100.0);

    // Out of range: nothing drawn, the diagram stays.
    p.new_epr_dir(4);
    p.new_epr_dir(0);
    QCOMPARE(p.dir_label()->text().left(10), QString("x = 0.0000"));
    QCOMPARE(rect->graphs().size(), 4);

    // New removes the arrows with the graphs.
    ScriptedPrompts prompts;
    WindowProbe(&w).new_file();
    QCOMPARE(p.ui()->epr_plot->itemCount(), 0);
    QVERIFY(p.markers().isEmpty());
    QCOMPARE(p.ui()->epr_plot->graphCount(), 0);
    // The emptied vectors leave a later slider move with nothing to draw.
    p.ui()->epr_slider->setValue(2);
    QCOMPARE(p.ui()->epr_plot->graphCount(), 0);
  }

  void browser_stays_off_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("epr_zeeman");
    QTest::addColumn<int>("directions");
    QTest::newRow("preference off") << "sim" << 0 << 3;
    QTest::newRow("fit") << "fit" << 1 << 3;
    QTest::newRow("no directions sent") << "sim" << 1 << 0;
  }

  void browser_stays_off() {
    QFETCH(QString, mode);
    QFETCH(int, epr_zeeman);
    QFETCH(int, directions);
    MainWindow w;
    PlotProbe p(&w);
    QSettings().setValue("EPRZeeman", epr_zeeman);
    feed_epr_diagram(w, p, directions);
    w.op_mode = mode;
    p.dir_label()->setText("1");
    run_slot(w, &MainWindow::plot_epr);
    QCOMPARE(plot_pending.load(), 0);
    QVERIFY(!p.zee_shown());
    QVERIFY(epr_data->isEmpty());
    QCOMPARE(p.zee_rect()->graphs().size(), 0);
    QCOMPARE(p.ui()->epr_plot->itemCount(), 0);
    QCOMPARE(p.dir_label()->text(), QString("1"));
    // A slider move draws nothing.
    p.ui()->epr_slider->setMaximum(5);
    p.ui()->epr_slider->setValue(2);
    QCOMPARE(p.dir_index(), 2);
    QCOMPARE(p.zee_rect()->graphs().size(), 0);
    QCOMPARE(p.ui()->epr_plot->itemCount(), 0);
    if (directions == 0) QCOMPARE(p.dir_label()->text(), QString("1"));
  }

  void slider_before_the_directions_arrive() {
    MainWindow w;
    PlotProbe p(&w);
    p.fresh_run("sim");
    p.show_epr_inset();
    p.ui()->epr_slider->setMaximum(3);
    p.ui()->epr_slider->setValue(3);
    QCOMPARE(p.dir_index(), 3);
    QCOMPARE(p.dir_label()->text(), QString("1"));
    QCOMPARE(p.ui()->epr_plot->graphCount(), 0);
  }

  void direction_label_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    QTest::addColumn<QString>("text");
    QTest::newRow("z") << 0.0 << 0.0 << 1.0
                       << "x = 0.0000,y = 0.0000,z = 1.0000; \u03b8 = 0.00, \u03c6 = 0.00";
    QTest::newRow("x") << 1.0 << 0.0 << 0.0
                       << "x = 1.0000,y = 0.0000,z = 0.0000; \u03b8 = 90.00, \u03c6 = 0.00";
    QTest::newRow("xy") << 0.70710678 << 0.70710678 << 0.0
                        << "x = 0.7071,y = 0.7071,z = 0.0000; \u03b8 = 90.00, \u03c6 = 45.00";
    QTest::newRow("-z") << 0.0 << 0.0 << -1.0
                        << "x = 0.0000,y = 0.0000,z = -1.0000; \u03b8 = 180.00, \u03c6 = 0.00";
    QTest::newRow("-y") << 0.0 << -1.0 << 0.0
                        << "x = 0.0000,y = -1.0000,z = 0.0000; \u03b8 = 90.00, \u03c6 = -90.00";
    QTest::newRow("rounded past 1")
        << 0.0 << 0.0 << 1.0000000000000002
        << "x = 0.0000,y = 0.0000,z = 1.0000; \u03b8 = 0.00, \u03c6 = 0.00";
  }

  void direction_label() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    QFETCH(QString, text);
    QCOMPARE(epr_plot::direction_text(x, y, z), text);
  }

  void states_listing() {
    MainWindow w;
    PlotProbe p(&w);
    cwd = tmp.path();
    jobname = "dimer";
    QByteArray report;
    for (int i = 1; i <= 200; ++i)
      report += "State " + QByteArray::number(i) + "   " + QByteArray(300, 'x') + "\n";
    write_file(cwd + "/dimer_states.res", report);
    QPlainTextEdit* box = p.ui()->states_box;
    box->setPlainText(QString(500, 'y').append('\n').repeated(300));
    box->resize(300, 200);
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());

    w.show_states();
    QCOMPARE(box->toPlainText(), QString::fromUtf8(report));
    QCOMPARE(box->textCursor().position(), 0);
    QVERIFY(!box->textCursor().hasSelection());
    QCOMPARE(box->verticalScrollBar()->value(), 0);
    QCOMPARE(box->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(box->isReadOnly());

    // A missing report leaves the pane empty, without a message.
    ScriptedPrompts prompts;
    jobname = "other";
    w.show_states();
    QVERIFY(box->toPlainText().isEmpty());
    QVERIFY(prompts.shown.isEmpty());
  }
};

QTEST_MAIN(PlotsEprTest)
#include "plots_epr_test.moc"
