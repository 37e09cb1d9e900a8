// Construction, destruction, close handling and window state of the main window.
#include "mainwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <cstdlib>
#include <qcustomplot.h>

#include "bridge.h"
#include "prompts.h"
#include "ui_mainwindow.h"
#include "zan.h"
#include "zan_version.h"

QVector<QColor> colour_list;
QFont fixedFont;
QString cwd;
QString jobname;

static void register_zan_resources() { Q_INIT_RESOURCE(zan); }

void zan_register_resources() {
  static bool registered = false;
  if (registered) return;
  register_zan_resources();
  registered = true;
}

namespace {

// The plot vectors exist once per process: a second window (in tests) reuses them.
void create_plot_vectors() {
  for (QVector<double>** v :
       {&sus_data, &sus_fields, &sus_exp_data, &mag_data, &mag_temps, &mag_exp_data, &mce_data,
        &mce_fields, &mce_exp_data, &heat_data, &heat_fields, &heat_exp_data, &zeeman_data,
        &epr_data, &epr_freqs, &epr_temps, &epr_exp_data, &epr_zee_data, &epr_dirs,
        &epr_trans_data})
    if (!*v) *v = new QVector<double>();
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  zan_register_resources();
  ui = new Ui_MainWindow;
  ui->setupUi(this);

  ptr_to_object = this;
  input_modified = false;
  version = QStringLiteral(ZAN_VERSION);

  QCoreApplication::setOrganizationName(QStringLiteral("morvane"));
  QCoreApplication::setOrganizationDomain(QStringLiteral("morvane.example"));
  QCoreApplication::setApplicationName(QStringLiteral("ZAN"));
  update_response_wanted = false;
  totaldim = 0;
  subdim = 0;

  {
    QSettings settings;

    fixedFont = getMonospaceFont();
    default_fontsize = 16;
    fixedFont.setPointSize(qMax(1, settings.value("fontsize", default_fontsize).toInt()));
    ui->classic_box->setFont(fixedFont);
    ui->output_box->setFont(fixedFont);
    ui->states_box->setFont(fixedFont);

    setWindowTitle(QStringLiteral("ZAN"));

    if (settings.value("window_maximised", 0).toInt() == 1) {
      setWindowState(windowState() | Qt::WindowMaximized);
    } else {
      setGeometry(settings.value("window_x", 50).toInt(), settings.value("window_y", 50).toInt(),
                  settings.value("window_width", 1000).toInt(),
                  settings.value("window_height", 600).toInt());
    }
    ui->tabWidget->setCurrentIndex(settings.value("plot_tab", 0).toInt());
    ui->LR_splitter->restoreState(settings.value("splitter", QByteArray()).toByteArray());
    cwd = settings.value("wd_path", QString()).toString();
    ui->cwd_label->setText(cwd);
  }

  createActions();
  createMenus();
  createToolBars();
  stopAct->setEnabled(false);
  updateRecentFileActions();

  // Engine deliveries: each carries the run it belongs to and is dropped when
  // that run is no longer the current one.
  auto deliver = [this](void (MainWindow::*signal)(quint64), void (MainWindow::*slot)()) {
    connect(this, signal, this, [this, slot](quint64 run) {
      if (runs_.is_current(run)) (this->*slot)();
    });
  };
  deliver(&MainWindow::plot_sus_signal, &MainWindow::plot_sus);
  deliver(&MainWindow::plot_sus_exp_signal, &MainWindow::plot_sus_exp);
  deliver(&MainWindow::plot_mag_signal, &MainWindow::plot_mag);
  deliver(&MainWindow::plot_mag_exp_signal, &MainWindow::plot_mag_exp);
  deliver(&MainWindow::plot_mce_signal, &MainWindow::plot_mce);
  deliver(&MainWindow::plot_mce_exp_signal, &MainWindow::plot_mce_exp);
  deliver(&MainWindow::plot_heat_signal, &MainWindow::plot_heat);
  deliver(&MainWindow::plot_heat_exp_signal, &MainWindow::plot_heat_exp);
  deliver(&MainWindow::plot_zeeman_signal, &MainWindow::plot_zeeman);
  deliver(&MainWindow::plot_epr_signal, &MainWindow::plot_epr);
  deliver(&MainWindow::plot_epr_exp_signal, &MainWindow::plot_epr_exp);
  deliver(&MainWindow::show_states_signal, &MainWindow::show_states);
  deliver(&MainWindow::progress_bar_signal, &MainWindow::update_progress);
  connect(this, &MainWindow::show_text_signal, this, &MainWindow::show_text);
  connect(ui->classic_box, &QPlainTextEdit::textChanged, this, &MainWindow::input_has_changed);
  connect(ui->classic_box, &QPlainTextEdit::cursorPositionChanged, this,
          &MainWindow::type_without_kept_characters);
  connect(&runs_, &RunController::engine_returned, this, &MainWindow::set_operation_buttons);

  setup_plots();

  ui->epr_slider->hide();
  epr_zee_shown = false;
  ui->epr_slider->setMinimum(1);
  ui->epr_slider->setValue(1);
  epr_dir_index = 1;
  epr_dir_label = new QLabel(this);
  ui->epr_slider_layout->insertWidget(0, epr_dir_label);
  epr_dir_label->setText(QString());
  connect(ui->epr_slider, &QSlider::valueChanged, this, &MainWindow::new_epr_dir);

  epr_numF = 0;
  create_plot_vectors();

  status_label = new QLabel(this);
  progress_bar = new QProgressBar(this);
  elapsed_label = new QLabel(this);
  ui->statusBar->addPermanentWidget(status_label, 0);
  ui->statusBar->addPermanentWidget(elapsed_label, 0);
  ui->statusBar->addPermanentWidget(progress_bar, 1);
  // The bar leaves room on the left of the status bar for its messages.
  progress_bar->setMaximumWidth(220);
  status_label->setContentsMargins(12, 0, 0, 0);
  status_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                        Qt::LinksAccessibleByKeyboard);
  connect(status_label, &QLabel::linkActivated, this, &MainWindow::follow_status_link);
  show_status(tr("Idle"));
  progress_bar->setRange(0, 100);
  progress_bar->setValue(0);
  elapsed_timer = new QTimer(this);
  elapsed_timer->setInterval(200);
  connect(elapsed_timer, &QTimer::timeout, this, &MainWindow::show_elapsed);
  stop_timer = new QTimer(this);
  stop_timer->setInterval(200);
  connect(stop_timer, &QTimer::timeout, this, &MainWindow::show_stopping);
  process_end = [] { std::_Exit(0); };
  ui->classic_box->installEventFilter(this);

  ui->output_box->setReadOnly(true);
  // The output pane follows the log while it shows the end of it, also when
  // a long line's horizontal scroll bar takes height from the pane; a user who
  // scrolls up to read is left there until he scrolls back to the end.  (The
  // pane's own rule, that the last line be whole in view, stops following for
  // good once that scroll bar covers part of the last line.)
  QScrollBar* output_bar = ui->output_box->verticalScrollBar();
  connect(output_bar, &QScrollBar::valueChanged, this,
          [this, output_bar](int value) { output_follows = value >= output_bar->maximum(); });
  connect(output_bar, &QScrollBar::rangeChanged, this, [this, output_bar](int, int maximum) {
    if (output_follows) output_bar->setValue(maximum);
  });
  ui->states_box->setReadOnly(true);
  ui->states_box->setLineWrapMode(QPlainTextEdit::NoWrap);

  ui->LR_splitter->setStyleSheet(
      "QSplitter::handle:horizontal{border: 1px solid darkGray;width: 4px;margin-top: "
      "2px;margin-bottom: 2px;}");
  ui->TB_splitter->setStyleSheet(
      "QSplitter::handle:vertical{border: 1px solid darkGray;height: 2px;margin-left: "
      "2px;margin-right: 2px;}");

  op_mode = QStringLiteral("sim");
  input_modified = false;
  wd_selected = false;
  plot_pending.store(0);
  zan_running.store(false);

  ui->LR_splitter->setStretchFactor(0, 0);
  ui->LR_splitter->setStretchFactor(1, 1);
  // The plots get two thirds of the right-hand side and the output pane the
  // rest, also as the window grows or shrinks, unless the user's own split was
  // saved.
  ui->TB_splitter->setStretchFactor(0, 2);
  ui->TB_splitter->setStretchFactor(1, 1);
  ui->TB_splitter->setSizes({400, 200});
  ui->TB_splitter->restoreState(QSettings().value("plot_splitter").toByteArray());

  check_new_version();
  check_ovl_message();
}

MainWindow::~MainWindow() {
  // A window that goes away during a run (a quit that bypassed closeEvent) first
  // ends the run, so the engine never calls back into a destroyed window.
  runs_.abandon();
  if (ptr_to_object == this) ptr_to_object = nullptr;
  delete ui;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // One question about the run: a run going on is stopped when the user
  // agrees; a stop that still waits for the engine is left behind when he
  // agrees to exit now.  A run or a stop that ends while the question is open
  // is left as it ended ("Abort ZAN?" then closes, and the window stays).
  if (zan_running.load() || stopping) {
    const quint64 run = runs_.run();
    const bool agreed =
        stopping ? prompts().ask_to_exit_now(this, stop_waits_for()) : ask_to_abort();
    if (!agreed) {
      event->ignore();
      return;
    }
    if (!stopping && run_goes_on(run)) stop_task();
  }
  if (!may_drop_edits()) {
    event->ignore();
    return;
  }
  save_window_state();
  if (stopping) end_process_now();
  event->accept();
}

void MainWindow::save_window_state() {
  QSettings settings;
  settings.setValue("window_maximised", windowState() == Qt::WindowMaximized ? 1 : 0);
  settings.setValue("window_width", geometry().width());
  settings.setValue("window_height", geometry().height());
  settings.setValue("window_x", geometry().x());
  settings.setValue("window_y", geometry().y());
  settings.setValue("plot_tab", ui->tabWidget->currentIndex());
  settings.setValue("wd_path", cwd);
  settings.setValue("splitter", ui->LR_splitter->saveState());
  settings.setValue("plot_splitter", ui->TB_splitter->saveState());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Claiming Esc for the editor keeps the Stop shortcut from firing while the
  // user types.
  if (watched == ui->classic_box && event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    event->accept();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::isFixedPitch(const QFont& font) { return QFontInfo(font).fixedPitch(); }

QFont MainWindow::getMonospaceFont() {
  QFont font(QStringLiteral("monospace"));
  if (isFixedPitch(font)) return font;
  font.setStyleHint(QFont::Monospace);
  if (isFixedPitch(font)) return font;
  font.setStyleHint(QFont::TypeWriter);
  if (isFixedPitch(font)) return font;
  font.setFamily(QStringLiteral("courier"));
  return font;
}
