// The main window: the form, the menus and tool bars, the input file of one job,
// the run control with its engine thread, the relays of the engine's callbacks and
// the plot slots.
#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <QVector>
#include <QPointer>
#include <array>
#include <functional>
#include <initializer_list>

#include "job_text.h"
#include "preferences.h"
#include "result_tables.h"
#include "run_controller.h"
#include "zan.h"

class QAction;
class QCloseEvent;
class QCPAxisRect;
class QCPMarginGroup;
class QCPItemLine;
class QCustomPlot;
class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QTimer;
class QPushButton;
class QToolBar;
class QVBoxLayout;
class Ui_MainWindow;

// Process-wide state of the window (GUI thread only).
extern QVector<QColor> colour_list;  // curve colours, filled by the plot set-up
extern QFont fixedFont;              // font of the three text panes
extern QString cwd;                  // job directory (forward slashes)
extern QString jobname;              // input file name less ".input"

// Registers the compiled-in images under ":/images/" (once per process).
void zan_register_resources();

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Settings key of the update server's base address ("" = no update check).
  static constexpr const char* update_server_key = "update_server";

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Relays, called on the engine thread by the callbacks; each emits its signal
  // (queued to the GUI thread) unless the abort flag is set.
  void accept_sus_signal();
  void accept_sus_exp_signal();
  void accept_mag_signal();
  void accept_mag_exp_signal();
  void accept_mce_signal();
  void accept_mce_exp_signal();
  void accept_heat_signal();
  void accept_heat_exp_signal();
  void accept_epr_signal();
  void accept_epr_exp_signal();
  void accept_zeeman_signal();
  void accept_states_signal();
  void accept_text(const QString& line, int kind);
  void accept_progress_signal();

  bool ask_to_abort();
  void clear_data();

  // How the last run ended, as the status bar says it ("Idle" before any run).
  QString run_outcome() const;
  // A Stop asks for confirmation once a run has lasted this long.
  static constexpr int stop_question_after_ms = 3000;
  // A stop waits this long for the engine to unwind before the window goes on
  // and the status bar shows what the stop waits for.
  static constexpr int stop_grace_ms = 300;

  // Ends the process when the user exits while a stop still waits for the
  // engine (std::_Exit by default; tests observe it instead).
  void set_process_end(std::function<void()> end) { process_end = std::move(end); }

  // Job state (see the input-file handling).
  bool wd_selected = false;
  bool input_modified = false;

  // The engine thread, the run numbers and the plot handshake.
  RunController& runs() { return runs_; }

  QString op_mode;
  QString version;
  QString latest_version;
  bool update_response_wanted = false;

 signals:
  void plot_sus_signal(quint64 run);
  void plot_sus_exp_signal(quint64 run);
  void plot_mag_signal(quint64 run);
  void plot_mag_exp_signal(quint64 run);
  void plot_mce_signal(quint64 run);
  void plot_mce_exp_signal(quint64 run);
  void plot_heat_signal(quint64 run);
  void plot_heat_exp_signal(quint64 run);
  void plot_zeeman_signal(quint64 run);
  void plot_epr_signal(quint64 run);
  void plot_epr_exp_signal(quint64 run);
  void show_states_signal(quint64 run);
  void show_text_signal(QString line, int kind);
  void progress_bar_signal(quint64 run);

 public slots:
  void start_task();
  void stop_task();
  void plot_sus();
  void plot_sus_exp();
  void plot_mag();
  void plot_mag_exp();
  void plot_mce();
  void plot_mce_exp();
  void plot_heat();
  void plot_heat_exp();
  void plot_zeeman();
  void plot_epr_zee();
  void plot_epr();
  void plot_epr_exp();
  void show_states();
  void set_operation_buttons(quint64 run);
  // Appends a line to the output pane; kind is the engine's zan_text_kind.
  void show_text(const QString& line, int kind = ZAN_TEXT_PLAIN);
  void update_prefs();
  void update_progress();
  void file_not_there();
  // The Stop action (button or Esc): asks first when the run has lasted a while.
  void stop_requested();

 private slots:
  void NetworkReplyFinished(QNetworkReply* reply);
  void NetworkReplyFinishedOVL(QNetworkReply* reply);
  void openFile();
  bool saveFile();
  void saveAsFile();
  void newFile();
  void genReport();
  void report_start();
  void save_pdfs();
  void choose_file();
  void make_new_file();
  void input_has_changed();
  // Keeps the mark of a line or paragraph separator kept from the input file
  // off what the user types next to it.
  void type_without_kept_characters();
  void new_epr_dir(int value);
  // False when no usable server address is set, so nothing was requested.
  bool check_new_version();
  void check_ovl_message();
  void update_response_required();
  void copy_res_to_exp();
  void check_for_updates();
  void open_settings();
  void open_about();
  void openRecentFile();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Keeps Esc in the input editor from stopping a run.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class WindowProbe;  // test access to the form and the actions
  friend class PlotProbe;    // test access to the plots, the EPR browser and the report

  static constexpr int max_recent_files = 10;

  int default_fontsize = 16;
  Ui_MainWindow* ui = nullptr;
  QLabel* status_label = nullptr;
  QLabel* epr_dir_label = nullptr;
  QProgressBar* progress_bar = nullptr;
  QLabel* elapsed_label = nullptr;  // time since the start of the run
  QTimer* elapsed_timer = nullptr;
  QElapsedTimer run_clock;
  // The run log of the current run has reached its normal-exit banner.
  bool log_ended_normally = false;
  // The run log of the current run has reached an exit banner, normal or not.
  bool log_closed = false;
  // Lines of the output pane (block numbers, -1 for none) that the engine marked:
  // the start of the report of the error that ended the run, and the first of
  // the run's warnings.
  int error_report_line = -1;
  int first_warning_line = -1;
  int warning_count = 0;
  // What the status bar says, and the line of the output pane its link shows
  // (-1: no link).
  QString status_text;
  int status_link_line = -1;
  // A stop was asked for and the engine thread has not ended yet.
  bool stopping = false;
  QElapsedTimer stop_clock;  // time since the stop was asked for
  QTimer* stop_timer = nullptr;
  // The note that the engine is inside a diagonalisation, while a stop waits.
  QPointer<QMessageBox> wait_box;
  std::function<void()> process_end;
  // The output pane shows the end of the log and follows new lines.
  bool output_follows = true;
  // The input file text the last run of this job started from ("" while the
  // job has not run), and whether it was saved as Latin-1: the report shows the
  // input its results came from, and reads its mode and letters from it.
  QString run_input;
  bool run_latin1 = false;
  // The files of the job a fit run writes (its result tables and .best), by
  // path, as they were when the last run started: a file with the same stamp
  // afterwards is not that run's own.
  QHash<QString, result_tables::Stamp> files_before_run;
  // The editor's text came from an input file that is not UTF-8 and is saved
  // as it was read, as Latin-1 (one byte per character); false for UTF-8 and
  // for a new input.
  bool input_latin1 = false;

  QAction* newAct = nullptr;
  QAction* openAct = nullptr;
  QAction* saveAct = nullptr;
  QAction* saveAsAct = nullptr;
  QAction* recentFileActs[max_recent_files] = {};
  QAction* exitAct = nullptr;
  QAction* separatorAct = nullptr;
  QAction* startAct = nullptr;
  QAction* stopAct = nullptr;
  QAction* saveReportAct = nullptr;
  QAction* savePlotsAct = nullptr;
  QAction* checkUpdatesAct = nullptr;
  QAction* copyResAct = nullptr;
  QAction* prefsAct = nullptr;
  QAction* aboutAct = nullptr;
  QMenu* fileMenu = nullptr;
  QMenu* operationMenu = nullptr;
  QMenu* toolsMenu = nullptr;
  QToolBar* fileToolBar = nullptr;
  QToolBar* operationToolBar = nullptr;
  QToolBar* toolsToolBar = nullptr;

  QPushButton* report_save_button = nullptr;
  QNetworkAccessManager* manager = nullptr;  // access object of the latest check
  QDialog* report_dialog = nullptr;
  QLabel* report_prompt_label = nullptr;
  QLabel* report_prefix_label = nullptr;
  QLabel* report_suffix_label = nullptr;
  QVBoxLayout* report_vbox = nullptr;
  QHBoxLayout* report_hbox = nullptr;
  QLineEdit* report_name_edit = nullptr;
  QCPAxisRect* epr_zee_rect = nullptr;
  // Lines up the left and right margins of the spectra and the level diagram.
  QCPMarginGroup* epr_margins = nullptr;
  QList<QCPItemLine*> epr_markers;
  long epr_dir_index = 1;
  bool epr_zee_shown = false;

  RunController runs_;

  // Actions, menus, tool bars.
  void createActions();
  void createMenus();
  void createToolBars();

  // Input files.
  enum class Saved { yes, cancelled, failed };
  // Saves the input as the job's input file, after asking for its name when no
  // job is chosen yet (the save dialog cancelled: nothing written); a failure is
  // reported with its reason.
  Saved save_input();
  // Writes the input to target and, once it is written, makes target the job's
  // input file (title, folder, recent files); false when it was not written.
  bool save_as_job(const QString& target);
  // Takes up the job of an existing input file, unless the file or its folder
  // cannot be written (a warning says which and why; the current job stays).
  void open_input(const QString& path);
  QMessageBox::StandardButton ask_to_save();
  // The save question for unsaved edits: true when the job may be left.
  bool may_drop_edits();
  void loadFile(const QString& path);
  void setCurrentFile(const QString& path);
  void updateRecentFileActions();
  QString strippedName(const QString& path);
  bool may_leave_job();
  bool write_input(const QString& path);
  // The editor's text as a save writes it to the input file.
  QString file_text() const;
  void take_up_file(const QString& path, const QString& text, bool latin1);
  void record_chosen_job(const QString& path);
  void clear_job_results();
  void show_directory(const QString& dir);
  void save_window_state();

  // Run control.
  bool engine_names_fit(const QByteArray& dir, const QByteArray& job);
  // The given run is still at its job: current, its engine thread inside the
  // engine, and neither its exit banner nor the engine's end step reached.  A
  // question about the run is asked on its behalf; the answer stops it only
  // while this holds.
  bool run_goes_on(quint64 run) const;
  // Takes the end of a run that ended by itself and has not been wound up yet
  // (its thread left the engine, or is about to): then the job may be left.
  void take_end_of_run();
  void prepare_epr_inset(const job_text::Reading& job);
  void remove_epr_inset();
  void show_epr_inset();
  // Ends the run state: Start enabled, Stop and the exports disabled no more,
  // the clock stopped, the status bar showing how the run ended (with a line
  // of the output pane to link to, see show_status) and no longer a note that
  // asks to wait for the run.
  void set_idle(const QString& outcome, int line = -1);
  // Sets the status text; with a line (>= 0) the text is a link that scrolls
  // the output pane to that line (see follow_status_link).
  void show_status(const QString& text, int line = -1);
  // The status link: the output pane shows its line at the top; when the line
  // starts the report of the error that ended the run, a box shows that report
  // whole, its lines wrapped (the pane does not wrap, and a report's hint,
  // "Check: ...", ends a line longer than the pane is wide).
  void follow_status_link();
  // The lines of the error report that ended the run: from its first line to
  // the closing banner of the log, without the rule before that banner and
  // without a banner that frames the report.
  QString error_report() const;
  // Empties the output pane and forgets the lines marked in it.
  void clear_output();
  void show_elapsed();
  // What a stop waits for: the diagonalisation the engine is inside, or the
  // end of its current step.
  QString stop_waits_for() const;
  // The status bar while a stop waits, with the time waited.
  void show_stopping();
  // Ends a stop once the engine thread has left the engine: Idle, "Stopped".
  void finish_stop();
  // Records the stamps of the job's result tables and .best before a run.
  void record_result_tables();
  // Whether the last run wrote the file at path (one of those recorded).
  bool written_by_last_run(const QString& path) const;
  // The block of <job>.best that a fit stopped by the user wrote (the point its
  // curves show); "" for any other run.
  QString stopped_fit_best() const;
  // At the end of a fit, however it ended: the calculated curves of every
  // observable the run computed are redrawn from the result table the run
  // wrote, which holds the point <job>.best holds, or are emptied when the run
  // wrote none (it ended before its first evaluation was complete), so that
  // the plots, their export and the report show no curve of another point.
  void draw_fit_result();
  // Removes the job files the stopped run holds and ends the process without
  // waiting for the engine thread.
  void end_process_now();
  void scroll_output_to_end();
  // Shows the given line of the output pane at its top (-1: the end of the log).
  void scroll_output_to_line(int line);
  // A message in the status bar (what was written, or why nothing was).
  void tell(const QString& message);
  // Ends a plot handshake: empties the vectors the slot consumed and lets the
  // engine go on.
  void release(std::initializer_list<QVector<double>*> consumed = {});

  // Plots.
  void setup_plots();
  // Empties every plot and gives it back its default axes.
  void clear_plots();
  // The seven thermodynamic plots in the order of the preferences.
  std::array<QCustomPlot*, prefs::thermo_plot_count> thermo_plots() const;
  QList<QCustomPlot*> all_plots() const;
  // Sets the axis scales of the thermodynamic plots from the preferences.
  void apply_scales();
  // Fits the plot's axes to its data again, as the drawing left them.
  void reset_view(QCustomPlot* plot);
  // The energy axis of the EPR level diagram: all levels of all directions.
  void set_level_energy_range();
  static bool holds_data(const QCustomPlot* plot);

  // Update check: false when no usable server address is set, so nothing was
  // requested.
  bool send_update_request(const char* path, void (MainWindow::*slot)(QNetworkReply*),
                           bool always_network, qint64 size_cap);

  // Report and plot export: the job's file of the given suffix, and the
  // question before files are replaced.
  QString job_file(const QString& suffix) const;
  bool may_replace(const QStringList& paths);

  // Fonts.
  QFont getMonospaceFont();
  bool isFixedPitch(const QFont& font);
};
