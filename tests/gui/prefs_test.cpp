// The preferences dialog (defaults, loading with clamping, the radio-button
// pairs, Save and Cancel) and the re-application of saved preferences to the
// plots and text panes on screen.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include "fake_engine.h"
#include "plot_support.h"
#include "settingswindow.h"
#include "ui_settingswindow.h"

namespace {

// The 14 axis keys and the 28 buttons named after them.
const QStringList axis_keys = {"MagXLog", "MagYLog",  "RedmagXLog",   "RedmagYLog",  "MCEXLog",
                               "MCEYLog", "HeatXLog", "HeatYLog",     "SusXLog",     "SusYLog",
                               "ChiXLog", "ChiYLog",  "OneOnChiXLog", "OneOnChiYLog"};

// Each lookup returns null when no child of that type has the name, and the tests call through the
// result at once, so a renamed widget fails as a crash rather than a comparison.
QRadioButton* button(QDialog& d, const QString& name) { return d.findChild<QRadioButton*>(name); }
QSpinBox* spin(QDialog& d, const char* name) { return d.findChild<QSpinBox*>(name); }
QTabWidget* tabs(QDialog& d) { return d.findChild<QTabWidget*>("tabby"); }
QCheckBox* zeeman_check(QDialog& d) { return d.findChild<QCheckBox*>("epr_zeeman_check"); }

// A mouse click on the button's indicator (a radio button takes clicks on its
// indicator and caption only).
void click(QRadioButton* b) {
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(8, b->height() / 2));
}

// The linear button of an axis key ("MagXLog" -> "MagXLin").
QString linear_of(const QString& key) { return key.chopped(3) + "Lin"; }

// Copies every key of the default settings store into a map; because QVariantMap keeps keys
// sorted, two snapshots compare equal regardless of the order the store lists them in.
QVariantMap stored() {
  QSettings s;
  QVariantMap m;
  for (const QString& k : s.allKeys()) m[k] = s.value(k);
  return m;
}

}  // namespace

class PrefsTest : public QObject {
  Q_OBJECT
  SettingsSandbox sandbox;

 private slots:
  // QtTest runs this before every test function, so each test starts from an empty store and a
  // reset engine, and defaults are never left over from a previous save.
  void init() {
    sandbox.clear();
    fake_engine::reset();
  }

  void defaults_on_an_empty_store() {
    SettingsWindow d;
    QCOMPARE(d.windowTitle(), QString("Preferences"));
    QCOMPARE(d.objectName(), QString("SettingsWindow"));
    QCOMPARE(d.size(), QSize(654, 449));
    QCOMPARE(d.default_fontsize, 16);
    QCOMPARE(spin(d, "fontBox")->value(), 16);
    QCOMPARE(spin(d, "pointsBox")->value(), 8);
    QCOMPARE(spin(d, "lineBox")->value(), 2);
    // Only the Heat pairs start logarithmic: for example HeatXLog is checked and HeatXLin is not,
    // while MagXLog is unchecked and MagXLin checked.
    for (const QString& key : axis_keys) {
      const bool log = key.startsWith("Heat");
      QVERIFY(button(d, key) && button(d, linear_of(key)));
      QCOMPARE(button(d, key)->isChecked(), log);
      QCOMPARE(button(d, linear_of(key))->isChecked(), !log);
      QCOMPARE(button(d, key)->text(), QString("Logarithmic"));
      QCOMPARE(button(d, linear_of(key))->text(), QString("Linear"));
    }
    QVERIFY(zeeman_check(d)->isChecked());
    QCOMPARE(zeeman_check(d)->text(), QString("Show Zeeman plots in Simulation mode"));
    QCOMPARE(tabs(d)->currentIndex(), 0);
    const QStringList titles = {"Mag.",    "Reduced Mag.", "MCE",      "Heat Capacity",
                                "\u03c7T", "\u03c7",       "1/\u03c7", "EPR"};
    QCOMPARE(tabs(d)->count(), 8);
    for (int i = 0; i < 8; ++i) QCOMPARE(tabs(d)->tabText(i), titles[i]);
    QCOMPARE(spin(d, "fontBox")->maximum(), 9999);
    QCOMPARE(spin(d, "pointsBox")->maximum(), 99);
    QCOMPARE(spin(d, "lineBox")->maximum(), 99);
    // The form alone starts on the EPR page with the Heat pairs logarithmic.
    QDialog bare;
    Ui_SettingsWindow form;
    form.setupUi(&bare);
    // The form by itself starts on tab 7 with the Zeeman box off, so the tab 0 and checked box
    // seen above come from the dialog's loading of the empty store, not from the form.
    QCOMPARE(form.tabby->currentIndex(), 7);
    QVERIFY(form.HeatYLog->isChecked() && !form.MagYLog->isChecked());
    QVERIFY(!form.epr_zeeman_check->isChecked());
  }

  // Saving untouched defaults must emit saved exactly once, hide the dialog and write 19 keys: the
  // 14 axis keys plus EPRZeeman, fontsize, index, point_size and line_size.
  void save_at_once_writes_every_key() {
    SettingsWindow d;
    QSignalSpy saved(&d, &SettingsWindow::saved);
    d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Save)->click();
    QCOMPARE(saved.count(), 1);
    QVERIFY(!d.isVisible());
    QVariantMap want;
    for (const QString& key : axis_keys) want[key] = key.startsWith("Heat") ? 1 : 0;
    want["EPRZeeman"] = 1;
    want["fontsize"] = 16;
    want["index"] = 0;
    want["point_size"] = 8;
    want["line_size"] = 2;
    const QVariantMap got = stored();
    // Comparing the key lists first catches extra or missing keys; values are then compared as
    // ints so the stored type does not matter.
    QCOMPARE(got.keys(), want.keys());
    for (const QString& key : want.keys()) QCOMPARE(got[key].toInt(), want[key].toInt());
  }

  // Each row seeds one raw string under one key; saved_back is the int the dialog writes back
  // after accepting, showing how loading read it, e.g. fontsize "20000" ends as 9999, the spin box
  // maximum, and "big" ends as 1, the same as "0".
  void stored_values_load_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("saved_back");
    QTest::newRow("any non-zero scale is logarithmic") << "MagXLog"
                                                       << "5" << 1;
    QTest::newRow("scale not a number") << "HeatXLog"
                                        << "log" << 0;
    QTest::newRow("font size below range") << "fontsize"
                                           << "0" << 1;
    QTest::newRow("font size above range") << "fontsize"
                                           << "20000" << 9999;
    QTest::newRow("font size not a number") << "fontsize"
                                            << "big" << 1;
    QTest::newRow("point size above range") << "point_size"
                                            << "150" << 99;
    QTest::newRow("line width below range") << "line_size"
                                            << "-3" << 1;
    QTest::newRow("stored tab") << "index"
                                << "3" << 3;
    // With 8 tabs the last index is 7, so "9" is pulled down to it, while a non-number falls to
    // the first tab.
    QTest::newRow("tab out of range") << "index"
                                      << "9" << 7;
    QTest::newRow("tab not a number") << "index"
                                      << "x" << 0;
    // Only exactly 1 turns the Zeeman box on; "2" is read back as off.
    QTest::newRow("diagram only for 1") << "EPRZeeman"
                                        << "2" << 0;
    QTest::newRow("diagram off") << "EPRZeeman"
                                 << "0" << 0;
  }

  void stored_values_load() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, saved_back);
    // Only this key is seeded, so every other field loads its default.
    QSettings().setValue(key, value);
    SettingsWindow d;
    // Index 3 is the fourth title in the defaults test, "Heat Capacity", so this checks that the
    // stored tab is actually selected.
    if (key == "index" && value == "3")
      QCOMPARE(tabs(d)->tabText(tabs(d)->currentIndex()), QString("Heat Capacity"));
    // Accepting stores the dialog's current values, which turns the loaded state into something
    // readable from the store.
    d.accept();
    QCOMPARE(QSettings().value(key).toInt(), saved_back);
  }

  void radio_pairs() {
    SettingsWindow d;
    // The dialog is shown and exposed first because a mouse click needs the button laid out with a
    // real size.
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QRadioButton* x_lin = button(d, "MagXLin");
    QRadioButton* x_log = button(d, "MagXLog");
    QRadioButton* y_lin = button(d, "MagYLin");
    click(x_log);
    QVERIFY(x_log->isChecked() && !x_lin->isChecked());
    // Switching the X pair to logarithmic leaves the Y pair of the same page on linear.
    QVERIFY(y_lin->isChecked());
    click(x_lin);
    QVERIFY(x_lin->isChecked() && !x_log->isChecked());
    // Clicking the checked button keeps it checked: a pair always holds exactly
    // one choice, and the pairs of a page do not touch one another.
    click(x_lin);
    QVERIFY(x_lin->isChecked() && !x_log->isChecked());
    click(y_lin);
    QVERIFY(y_lin->isChecked() && x_lin->isChecked());
    // Every pair clears its partner, on every page.
    for (int page = 0; page < 7; ++page) {
      // The page is made current so its buttons are visible and can take the mouse click.
      tabs(d)->setCurrentIndex(page);
      for (const QString& key : axis_keys.mid(2 * page, 2)) {
        QRadioButton* lin = button(d, linear_of(key));
        QRadioButton* log = button(d, key);
        // Which button is off is decided from the current state, so the checks hold whatever each
        // pair started with.
        QRadioButton* off = lin->isChecked() ? log : lin;
        QRadioButton* on = lin->isChecked() ? lin : log;
        click(off);
        QVERIFY(off->isChecked() && !on->isChecked());
        click(off);
        QVERIFY(off->isChecked() && !on->isChecked());
        // Clicking the original choice back leaves each pair as it was before the loop, so HeatX
        // stays logarithmic for the check below.
        click(on);
        QVERIFY(on->isChecked() && !off->isChecked());
      }
    }
    click(x_lin);
    tabs(d)->setCurrentIndex(7);
    d.accept();
    QCOMPARE(QSettings().value("MagXLog").toInt(), 0);
    QCOMPARE(QSettings().value("HeatXLog").toInt(), 1);
    QCOMPARE(QSettings().value("index").toInt(), 7);
    // A new dialog reloads from the store, proving the linear MagX choice and tab 7 were written
    // and read back.
    SettingsWindow again;
    QVERIFY(button(again, "MagXLin")->isChecked());
    QCOMPARE(tabs(again)->currentIndex(), 7);
  }

  void cancel_writes_nothing() {
    QSettings().setValue("point_size", 4);
    const QVariantMap before = stored();
    SettingsWindow d;
    QSignalSpy saved(&d, &SettingsWindow::saved);
    spin(d, "pointsBox")->setValue(20);
    // click() works without showing the dialog, unlike the mouse clicks above.
    button(d, "MagXLog")->click();
    d.reject();
    QCOMPARE(saved.count(), 0);
    QCOMPARE(stored(), before);
    SettingsWindow again;
    // The seeded 4 comes back, not the edited 20, since rejecting wrote nothing.
    QCOMPARE(spin(again, "pointsBox")->value(), 4);
    QVERIFY(!button(again, "MagXLog")->isChecked());
  }

  void saved_preferences_restyle_the_window() {
    ScriptedPrompts prompts;
    MainWindow w;
    PlotProbe p(&w);
    // Susceptibility with measured points, the heat capacity, and an EPR level
    // diagram with two spectra and their arrows.
    feed_epr_diagram(w, p, 2);
    run_slot(w, &MainWindow::plot_epr);
    send_grid("susCalB", {0.1});
    send_value("susExpB", 1, 0);
    send_table("sus_exp", 2, table({2, 4}, {{0.3, 0.35}}));
    run_slot(w, &MainWindow::plot_sus_exp);
    send_table("sus_cal", 2, table({2, 4}, {{0.31, 0.36}}));
    run_slot(w, &MainWindow::plot_sus);
    send_grid("heaCalB", {0});
    send_value("heaExpB", 0, 0);
    run_slot(w, &MainWindow::plot_heat_exp);
    send_table("hea_cal", 2, table({1, 10}, {{0.1, 0.4}}));
    run_slot(w, &MainWindow::plot_heat);
    // Before saving, the heat plot's x axis is logarithmic because HeatXLog defaults to 1.
    QCOMPARE(p.ui()->heat_plot->xAxis->scaleType(), QCPAxis::stLogarithmic);
    // The user has zoomed into both plots.
    p.ui()->heat_plot->xAxis->setRange(3, 4);
    p.ui()->sus_plot->xAxis->setRange(2.5, 3);

    // The user saves through the real dialog.
    bool saw_dialog = false;
    // A zero-delay timer fires only once an event loop runs, which here is while open_settings is
    // showing the dialog, so the lambda can find it as the active modal widget.
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<SettingsWindow*>(QApplication::activeModalWidget());
      // Without a dialog, saw_dialog stays false and the check after open_settings fails instead
      // of the lambda crashing.
      if (!d) return;
      saw_dialog = true;
      spin(*d, "lineBox")->setValue(5);
      spin(*d, "pointsBox")->setValue(12);
      spin(*d, "fontBox")->setValue(10);
      button(*d, "HeatXLin")->click();
      d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Save)->click();
    });
    p.open_settings();
    QVERIFY(saw_dialog);

    // Circle-marked graphs take the new point size 12 for their markers and line width 5 for the
    // marker outline; line graphs take width 5 and keep no markers.
    for (QCustomPlot* plot : p.plots()) {
      for (int i = 0; i < plot->graphCount(); ++i) {
        const QCPGraph* g = plot->graph(i);
        if (is_circle(g)) {
          QCOMPARE(g->scatterStyle().size(), 12.0);
          QCOMPARE(g->scatterStyle().pen().widthF(), 5.0);
        } else {
          QCOMPARE(g->pen().widthF(), 5.0);
          QCOMPARE(g->scatterStyle().shape(), QCPScatterStyle::ssNone);
        }
      }
    }
    // Measured and calculated susceptibility share the first colour.
    QCOMPARE(p.ui()->sus_plot->graph(0)->scatterStyle().pen().color(), colour_list[0]);
    QCOMPARE(p.ui()->sus_plot->graph(1)->pen().color(), colour_list[0]);
    // Two markers, one per spectrum, each in the colour of its spectrum index.
    QCOMPARE(p.markers().size(), 2);
    for (int i = 0; i < 2; ++i) {
      QCOMPARE(p.markers()[i]->pen().widthF(), 5.0);
      QCOMPARE(p.markers()[i]->pen().color(), colour_list[i]);
    }
    // The heat-capacity x axis turns linear and is fitted to its data at once;
    // a plot whose scales stayed keeps the user's view.
    QCOMPARE(p.ui()->heat_plot->xAxis->scaleType(), QCPAxis::stLinear);
    // The refitted range 1 to 10 is the x span of the hea_cal table sent above.
    QCOMPARE(p.ui()->heat_plot->xAxis->range(), QCPRange(1, 10));
    QCOMPARE(p.ui()->heat_plot->yAxis->scaleType(), QCPAxis::stLogarithmic);
    QCOMPARE(p.ui()->sus_plot->xAxis->range(), QCPRange(2.5, 3));
    // The level graphs continue the count of the four spectra graphs ...
    const QList<QCPGraph*> levels = p.zee_rect()->graphs();
    // The four spectra graphs use colours 0 to 3, so the restyled level graphs continue with 4 to
    // 7.
    QCOMPARE(levels.size(), 4);
    for (int k = 0; k < 4; ++k) QCOMPARE(levels[k]->pen().color(), colour_list[4 + k]);
    // ... until the next drawing of the diagram.
    p.ui()->epr_slider->setValue(2);
    for (int k = 0; k < 4; ++k) QCOMPARE(p.zee_rect()->graphs()[k]->pen().color(), colour_list[k]);
    QCOMPARE(p.zee_rect()->graphs()[0]->pen().widthF(), 5.0);
    // The three text panes.
    for (QPlainTextEdit* box : {p.ui()->classic_box, p.ui()->output_box, p.ui()->states_box})
      QCOMPARE(box->font().pointSize(), 10);
    // The shared fixed font follows the saved font size as well as the three panes.
    QCOMPARE(fixedFont.pointSize(), 10);
  }
};

// Creates the application object and runs every private slot of PrefsTest as a test.
QTEST_MAIN(PrefsTest)
#include "prefs_test.moc"
