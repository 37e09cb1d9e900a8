// What a fit leaves on screen, in the exported plots and in the report, however
// it ends: the curves of the point whose result tables (and <job>.best) the run
// wrote, not the curves of its last evaluation; no curve at all when the run
// wrote no table.  The scripted engine sends a fit's curves and writes its
// tables as the engine does: the curves of every evaluation, the tables only
// with an improvement.
#include <QDir>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "fake_engine.h"
#include "plot_support.h"
#include "poppler.h"

namespace {

const char* const fit_input = "****Params\nopmode fit smche\n****End\n";

// One calculated table of the fit: its file, its keys, its abscissa and its
// number of data columns.  Value j (from 0) of row r at point p is
// base + p + j / 4 + r / 8: exact in binary and in the six digits of a table.
struct Table {
  const char* suffix;
  const char* key;
  const char* signal;
  QVector<double> x;
  int columns;
  double base;

  double value(int p, int j, int r) const { return base + p + 0.25 * j + 0.125 * r; }
  QVector<double> column(int p, int j) const {
    QVector<double> v;
    for (int r = 0; r < x.size(); ++r) v << value(p, j, r);
    return v;
  }
  // Column-major, the abscissa first, as the engine sends it.
  QVector<double> sent(int p) const {
    QVector<QVector<double>> columns_of_p;
    for (int j = 0; j < columns; ++j) columns_of_p << column(p, j);
    return table(x, columns_of_p);
  }
};

const Table sus{"_sus.res", "sus_cal", "susC", {2, 100, 300}, 2, 0.375};
const Table mag{"_mag.res", "mag_cal", "magC", {0, 1, 5}, 2, 0.0};
const Table mce{"_mce.res", "mce_cal", "mceC", {2, 10}, 1, 1.0};
const Table heat{"_heat.res", "hea_cal", "heaC", {2, 10}, 1, 2.0};
const Table epr{"_epr.res", "epr_cal", "eprC", {0.25, 0.375, 0.5}, 1, 10.0};
const Table* const tables[] = {&sus, &mag, &mce, &heat, &epr};
const QVector<double> mag_temps_sent = {2, 4};

// A number as the engine writes it into a table: E15.6E3, "  0.375000E+000".
std::string engine_number(double v) {
  const int e = v == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
  const double m = v / std::pow(10.0, e);
  char s[32];
  const int n = std::snprintf(s, sizeof s, "%.6fE%c%03d", m, e < 0 ? '-' : '+', std::abs(e));
  return std::string(static_cast<std::size_t>(15 - n), ' ') + s;
}

// The block of an evaluation in the run log and in <job>.best.
std::vector<std::string> evaluation_block(int evaluation, int p) {
  return {std::string(44, '='), "Iteration: " + std::string(11 - std::to_string(evaluation).size(), ' ') +
                                    std::to_string(evaluation),
          std::string(44, '-'), "Point " + std::to_string(p), std::string(44, '-'),
          "Residual: " + std::to_string(10 - p), std::string(44, '=')};
}

// Writes point p's tables and .best into the folder as the engine puts them in
// place: each a new file renamed over the older one.
void write_tables(const std::string& stem, int p, int evaluation = 0) {
  {
    std::ofstream out(stem + ".best.tmp");
    for (const std::string& line : evaluation_block(evaluation, p)) out << line << '\n';
  }
  std::rename((stem + ".best.tmp").c_str(), (stem + ".best").c_str());
  for (const Table* t : tables) {
    const std::string path = stem + t->suffix;
    {
      std::ofstream out(path + ".tmp");
      for (int r = 0; r < t->x.size(); ++r) {
        out << engine_number(t->x[r]);
        for (int j = 0; j < t->columns; ++j) out << engine_number(t->value(p, j, r));
        out << '\n';
      }
    }
    std::rename((path + ".tmp").c_str(), path.c_str());
  }
}

void send_curves(void* gui, const Table& t, int p) {
  send_table(t.key, static_cast<int>(t.x.size()), t.sent(p));
  send_plot_signal(t.signal, gui);
}

// The feed of a fit of χT (two fields, with measured points), M (two
// temperatures), -ΔS, C and one EPR spectrum.
void feed(void* gui) {
  send_value("tot_dim", 2, 0);
  send_value("sub_dim", 0, 0);
  send_grid("susCalB", {0.5, 1});
  send_value("susExpB", 2, 0);
  send_table("sus_exp", 3, table(sus.x, {{0.5, 0.75, 1}, {1, 1.25, 1.5}}));
  send_plot_signal("susE", gui);
  send_grid("magCalT", {2, 4});
  send_value("magExpT", 0, 0);
  send_plot_signal("magE", gui);
  send_grid("mceCalB", {1});
  send_value("mceExpB", 0, 0);
  send_plot_signal("mceE", gui);
  send_grid("heaCalB", {0});
  send_value("heaExpB", 0, 0);
  send_plot_signal("heaE", gui);
  send_grid("epr_TTT", {5});
  send_grid("epr_FFF", {9.5});
  send_plot_signal("eprE", gui);
}

// The steps of a scripted fit, one word each: "<p>" an evaluation of point p
// (the curves of every observable), "<p>w" one that improves (its tables are
// written), "<p>s" an evaluation cut short after the χT curve, "<p>e" a sample
// of the uncertainty estimate (an EPR spectrum only).
void run_steps(void* gui, const std::string& stem, const QStringList& steps) {
  int evaluation = 0;
  for (const QString& step : steps) {
    const int p = step.left(1).toInt();
    const QString kind = step.mid(1);
    if (kind == "s") {
      send_curves(gui, sus, p);
      continue;
    }
    if (kind == "e") {
      send_curves(gui, epr, p);
      continue;
    }
    for (const Table* t : tables) send_curves(gui, *t, p);
    ++evaluation;
    fake_engine::text(gui, "");
    for (const std::string& line : evaluation_block(evaluation, p)) fake_engine::text(gui, line);
    if (kind == "w") write_tables(stem, p, evaluation);
  }
}

// The calculated curves on screen of one observable, each as (keys, values),
// and the curves point p has on those plots.
struct Shown {
  QVector<QVector<double>> keys, values;
};

Shown shown_of(PlotProbe& p, const Table& t) {
  Shown s;
  const auto add = [&s](const QCPGraph* g) {
    s.keys << keys_of(g);
    s.values << values_of(g);
  };
  Ui_MainWindow* ui = p.ui();
  if (&t == &sus) {
    // Behind the two graphs of measured points.
    for (QCustomPlot* plot : {ui->sus_plot, ui->chi_plot, ui->invchi_plot})
      for (int j = 0; j < t.columns; ++j) add(plot->graph(2 + j));
  } else if (&t == &mag) {
    for (QCustomPlot* plot : {ui->mag_plot, ui->redmag_plot})
      for (int j = 0; j < t.columns; ++j) add(plot->graph(j));
  } else if (&t == &epr) {
    // Without a measured spectrum the spectrum is drawn into graph 0.
    add(ui->epr_plot->axisRect()->graphs().at(0));
  } else {
    add((&t == &mce ? ui->mce_plot : ui->heat_plot)->graph(0));
  }
  return s;
}

Shown point_curves(const Table& t, int p) {
  Shown s;
  const auto add = [&s](const QVector<double>& k, const QVector<double>& v) {
    s.keys << k;
    s.values << v;
  };
  if (&t == &sus) {
    for (int view = 0; view < 3; ++view) {
      for (int j = 0; j < t.columns; ++j) {
        QVector<double> v = t.column(p, j);
        for (int r = 0; r < v.size(); ++r) {
          if (view == 1) v[r] = v[r] / t.x[r];  // χ = χT / T
          if (view == 2) v[r] = t.x[r] / v[r];  // 1/χ
        }
        add(t.x, v);
      }
    }
  } else if (&t == &mag) {
    for (int j = 0; j < t.columns; ++j) add(t.x, t.column(p, j));
    for (int j = 0; j < t.columns; ++j) {
      QVector<double> reduced = t.x;
      for (double& b : reduced) b /= mag_temps_sent[j];
      add(reduced, t.column(p, j));
    }
  } else {
    add(t.x, t.column(p, 0));
  }
  return s;
}

}  // namespace

class FitResultTest : public QObject {
  Q_OBJECT
  SettingsSandbox sandbox;
  QTemporaryDir tmp;

  std::string stem(const QString& job) const { return (tmp.path() + "/" + job).toStdString(); }

  // Runs the scripted fit in the window for the job, to the given end: "stop"
  // (the user stops it after its steps), "normal" or "error" (the engine ends
  // it after its steps).
  void run_fit(MainWindow& w, const QString& job, const QStringList& steps, const QString& end) {
    ScriptedPrompts prompts;
    WindowProbe p(&w);
    p.ui()->classic_box->setPlainText(fit_input);
    prompts.save_names = {tmp.path() + "/" + job + ".input"};
    QVERIFY(p.save());
    std::atomic<bool> steps_done{false};
    fake_engine::reset([&, s = stem(job)](void* gui) {
      feed(gui);
      run_steps(gui, s, steps);
      if (end == "error") fake_engine::error_exit(gui);
      if (end == "normal") fake_engine::normal_exit(gui);
      steps_done.store(true);
      if (end == "stop") fake_engine::run_until_abort();
    });
    p.start()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(steps_done.load(), 10000);
    if (end == "stop") {
      prompts.abort_answers = {true};
      p.stop()->trigger();
      QCOMPARE(p.status(), QString("Stopped"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(p.start()->isEnabled() && !p.thread_unjoined(), 10000);
  }

 private slots:
  void init() {
    sandbox.clear();
    fake_engine::reset();
    return_all.store(0);
    QDir(tmp.path()).removeRecursively();
    QDir().mkpath(tmp.path());
  }

  void curves_of_the_written_point_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("shown");  // the point whose curves stay; -1: none
    QTest::newRow("stopped after evaluations that did not improve")
        << "1w 2w 3 4" << "stop" << 2;
    QTest::newRow("stopped before the first evaluation was complete") << "1s" << "stop" << -1;
    QTest::newRow("evaluation limit: the best point evaluated once more")
        << "1w 2w 3 2w" << "normal" << 2;
    QTest::newRow("own end: EPR spectra of the uncertainty estimate last")
        << "1w 3 2w 2w 7e 8e" << "normal" << 2;
    QTest::newRow("failure in an evaluation after an improvement") << "1w 2 3s" << "error" << 1;
  }

  // An earlier run's tables lie in the folder (point 9): the run's own tables
  // are shown, never those.
  void curves_of_the_written_point() {
    QFETCH(QString, steps);
    QFETCH(QString, end);
    QFETCH(int, shown);
    write_tables(stem("fit"), 9);
    MainWindow w;
    PlotProbe p(&w);
    run_fit(w, "fit", steps.split(' ', Qt::SkipEmptyParts), end);
    for (const Table* t : tables) {
      const Shown on_screen = shown_of(p, *t);
      if (shown < 0) {
        for (const QVector<double>& v : on_screen.values) QVERIFY2(v.isEmpty(), t->suffix);
        continue;
      }
      const Shown expected = point_curves(*t, shown);
      QCOMPARE(on_screen.keys, expected.keys);
      QCOMPARE(on_screen.values, expected.values);
    }
    // The measured points stay.
    QCOMPARE(values_of(p.ui()->sus_plot->graph(1)), QVector<double>({1, 1.25, 1.5}));
  }

  // A simulation sends its curves and writes its tables from the same results:
  // its curves are never taken from a table, also when it is stopped.
  void a_simulation_keeps_its_curves() {
    write_tables(stem("fit"), 9);
    MainWindow w;
    PlotProbe p(&w);
    WindowProbe wp(&w);
    wp.ui()->classic_box->setPlainText("****Params\nopmode sim s\n****End\n");
    ScriptedPrompts prompts;
    prompts.save_names = {tmp.path() + "/fit.input"};
    QVERIFY(wp.save());
    fake_engine::reset([](void* gui) {
      feed(gui);
      send_curves(gui, sus, 3);
      fake_engine::run_until_abort();
    });
    wp.start()->trigger();
    QTRY_COMPARE(p.ui()->sus_plot->graphCount(), 4);
    QTRY_COMPARE(values_of(p.ui()->sus_plot->graph(2)), sus.column(3, 0));
    w.stop_task();
    QCOMPARE(values_of(p.ui()->sus_plot->graph(2)), sus.column(3, 0));
  }

  // The report's images and the exported plots of a stopped fit are those of a
  // fit that drew the same evaluations and then its best point once more, as at
  // the evaluation limit: what the screen shows.  (A plot's margins depend on
  // the ranges it showed before.)
  void report_and_export_show_the_written_point() {
    QHash<QString, QString> output_of;  // the report's text from its Output section on
    const auto outputs = [&](const QString& job, const QStringList& steps, const QString& end) {
      MainWindow w;
      PlotProbe p(&w);
      run_fit(w, job, steps, end);
      ScriptedPrompts prompts;
      p.report_start();
      p.report_name_edit()->setText("r");
      p.report_save_button()->click();
      p.save_pdfs();
      // The report's images and the plots rendered from their PDFs.
      const QString out = tmp.path() + "/" + job + "-images";
      QDir().mkpath(out);
      const QString report = tmp.path() + "/" + job + "_r.pdf";
      poppler("pdfimages", {"-png", report, out + "/report"});
      output_of[job] = poppler("pdftotext", {"-layout", report, "-"}).section("Output:", 1);
      for (const char* plot : {"sus", "chi", "invchi", "mag", "redmag", "mce", "heat", "epr"})
        poppler("pdftoppm", {"-png", "-r", "40", tmp.path() + "/" + job + "_" + plot + ".pdf",
                             out + "/" + plot});
      // An image drawn on two pages is extracted twice.
      QSet<QByteArray> images;
      for (const QString& f : QDir(out).entryList(QDir::Files, QDir::Name))
        images << read_file(out + "/" + f);
      return images;
    };
    const QSet<QByteArray> stopped = outputs("stopped", {"1w", "2w", "3", "4"}, "stop");
    const QSet<QByteArray> ended = outputs("ended", {"1w", "2w", "3", "4", "2w"}, "normal");
    const QSet<QByteArray> ended_on_4 =
        outputs("ended4", {"1w", "2w", "3", "4", "4w"}, "normal");
    // The report's 8 images (χT, χ, 1/χ, M, reduced M, -ΔS, C, EPR) and the 8
    // exported plots.
    QCOMPARE(stopped.size(), 16);
    QVERIFY(stopped == ended);
    // The comparison tells the points apart.
    QCOMPARE(ended_on_4.size(), 16);
    QVERIFY(!ended.intersects(ended_on_4));
    // The stopped fit reports its best point, evaluation 2, where its log ends
    // with evaluation 4.
    QVERIFY2(output_of["stopped"].contains(QRegularExpression("Iteration: +2\\s+-+\\s+Point 2\\s")),
             qPrintable(output_of["stopped"]));
    QVERIFY2(!output_of["stopped"].contains("Point 4"), qPrintable(output_of["stopped"]));
  }
};

QTEST_MAIN(FitResultTest)
#include "fit_result_test.moc"
