// The run controller: owns the engine thread of a run, numbers the runs, starts,
// stops and joins them, and carries the plot handshake between the engine thread
// and the GUI thread.  The main window prepares its widgets around a run; the
// controller knows nothing of widgets.
#pragma once

#include <QByteArray>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

class RunController : public QObject {
  Q_OBJECT

 public:
  // Maximum byte length of the directory and of the job name that the engine can
  // hold; longer names are refused, never cut.
  static constexpr int max_name_bytes = 10000;
  // Stack reserved for the engine thread (only the pages used are committed).
  static constexpr std::size_t engine_stack_bytes = std::size_t{256} << 20;

  enum class StartResult { started, names_too_long, no_thread };

  // Whether the engine can hold the directory and the job name.
  static bool names_fit(const QByteArray& dir, const QByteArray& job);

  explicit RunController(QObject* parent = nullptr);
  // A run still going is stopped and its thread joined, so the engine never
  // calls back into a window that has gone.
  ~RunController() override;

  // GUI thread.  Starts ZanFort on a new engine thread with the directory and
  // job name as the file system's bytes; gui is the handle the engine hands back
  // to the callbacks.  Clears the abort flag and raises zan_running, which falls
  // again on `no_thread`; `error` then holds the system's error number.
  StartResult start(const QByteArray& dir, const QByteArray& job, void* gui, int* error);
  // True from the start of a run until its thread has been joined.
  bool busy() const { return unjoined_; }
  // Number of the current run (0 before the first); engine deliveries carry the
  // number of their run and are dropped when it is no longer current.
  quint64 run() const { return run_.load(); }
  bool is_current(quint64 run) const { return run == run_.load(); }

  // Raises the abort flag and wakes an engine that waits for a plot.
  void request_stop();
  // Serves the GUI thread's events, except user input, until the engine thread
  // has left ZanFort or max_ms have passed; true when it has left (or there is
  // no engine thread).
  bool wait_for_engine(int max_ms);
  // Joins the engine thread once it has left ZanFort (once per run).
  void join();
  // Stops a run still going and joins its thread without serving events: for a
  // window that goes away, so the engine never calls back into it.
  void abandon();
  // Once the engine thread has left ZanFort: the run's flags at rest (no plot
  // awaited, the abort flag down, no run going).
  void settle();

  // Plot handshake.  The engine thread raises plot_pending, emits the plot's
  // signal and waits; the slot on the GUI thread releases it when it has drawn
  // (or refused) the table.  The wait also ends when the abort flag is raised
  // through request_stop.
  void wait_for_plot();
  void plot_drawn();

 signals:
  // Emitted on the engine thread when ZanFort has returned (queued to the GUI).
  void engine_returned(quint64 run);

 private:
  std::atomic<quint64> run_{0};
  bool unjoined_ = false;  // GUI thread only
  std::mutex handshake_mutex_;
  std::condition_variable handshake_;
};
