// The five callbacks through which the engine feeds the window, and the globals
// they fill.  The callbacks run on the engine thread (send_progress also on the
// engine's worker threads); they touch no widget and reach the GUI thread only
// through the window's queued signals.
#include "bridge.h"

#include <cstdio>
#include <cstring>

#include "mainwindow.h"
#include "zan.h"

int64_t sus_numB = 0, sus_exp_numB = 0, sus_numT = 0, sus_exp_numT = 0;
int64_t mag_numB = 0, mag_numT = 0, mag_exp_numT = 0, mag_exp_numB = 0;
int64_t mce_numB = 0, mce_exp_numB = 0, mce_numT = 0, mce_exp_numT = 0;
int64_t heat_numB = 0, heat_exp_numB = 0, heat_numT = 0, heat_exp_numT = 0;
int64_t epr_numB = 0, epr_numF = 0, epr_numT = 0, epr_numDir = 0, epr_exp_numB = 0;
int64_t totaldim = 0, subdim = 0, zeeman_numB = 0;

bool have_sus_exp_data = false, have_mag_exp_data = false, have_mce_exp_data = false,
     have_heat_exp_data = false, have_epr_exp_data = false;

QVector<double>* sus_data = nullptr;
QVector<double>* sus_exp_data = nullptr;
QVector<double>* sus_fields = nullptr;
QVector<double>* mag_data = nullptr;
QVector<double>* mag_exp_data = nullptr;
QVector<double>* mag_temps = nullptr;
QVector<double>* mce_data = nullptr;
QVector<double>* mce_exp_data = nullptr;
QVector<double>* mce_fields = nullptr;
QVector<double>* heat_data = nullptr;
QVector<double>* heat_exp_data = nullptr;
QVector<double>* heat_fields = nullptr;
QVector<double>* epr_data = nullptr;
QVector<double>* epr_exp_data = nullptr;
QVector<double>* epr_freqs = nullptr;
QVector<double>* epr_temps = nullptr;
QVector<double>* epr_zee_data = nullptr;
QVector<double>* epr_dirs = nullptr;
QVector<double>* epr_trans_data = nullptr;
QVector<double>* zeeman_data = nullptr;

std::atomic<int64_t> progress{0};
std::atomic<int> plot_pending{0};
std::atomic<bool> zan_running{false};
MainWindow* ptr_to_object = nullptr;
pthread_t thread_handle{};

namespace {

// One row of the data-key table: the counter that takes n, the flag that marks
// experimental data, the vector that takes the value (each may be absent).
struct DataKey {
  const char* key;
  int64_t* counter;
  bool* flag;
  QVector<double>** vector;
};

// In the order they are tested.
const DataKey data_keys[] = {
    {"susCalB", &sus_numB, nullptr, &sus_fields},
    {"susExpB", &sus_exp_numB, nullptr, nullptr},
    {"magCalT", &mag_numT, nullptr, &mag_temps},
    {"magExpT", &mag_exp_numT, nullptr, nullptr},
    {"mceCalB", &mce_numB, nullptr, &mce_fields},
    {"mceExpB", &mce_exp_numB, nullptr, nullptr},
    {"heaCalB", &heat_numB, nullptr, &heat_fields},
    {"heaExpB", &heat_exp_numB, nullptr, nullptr},
    {"epr_TTT", &epr_numT, nullptr, &epr_temps},
    {"epr_FFF", &epr_numF, nullptr, &epr_freqs},
    {"eprCalD", &epr_numDir, nullptr, nullptr},
    {"tot_dim", &totaldim, nullptr, nullptr},
    {"sub_dim", &subdim, nullptr, nullptr},
    {"sus_exp", &sus_exp_numT, &have_sus_exp_data, &sus_exp_data},
    {"mag_exp", &mag_exp_numB, &have_mag_exp_data, &mag_exp_data},
    {"mce_exp", &mce_exp_numT, &have_mce_exp_data, &mce_exp_data},
    {"hea_exp", &heat_exp_numT, &have_heat_exp_data, &heat_exp_data},
    {"epr_exp", &epr_exp_numB, &have_epr_exp_data, &epr_exp_data},
    {"sus_cal", &sus_numT, nullptr, &sus_data},
    {"mag_cal", &mag_numB, nullptr, &mag_data},
    {"mce_cal", &mce_numT, nullptr, &mce_data},
    {"hea_cal", &heat_numT, nullptr, &heat_data},
    {"epr_cal", &epr_numB, nullptr, &epr_data},
    {"epr_zee", nullptr, nullptr, &epr_zee_data},
    {"epr_dir", nullptr, nullptr, &epr_dirs},
    {"epr_tra", nullptr, nullptr, &epr_trans_data},
    {"zee_cal", &zeeman_numB, nullptr, &zeeman_data},
};

struct SignalKey {
  const char* key;
  void (MainWindow::*relay)();
};

const SignalKey signal_keys[] = {
    {"susC", &MainWindow::accept_sus_signal},   {"susE", &MainWindow::accept_sus_exp_signal},
    {"magC", &MainWindow::accept_mag_signal},   {"magE", &MainWindow::accept_mag_exp_signal},
    {"mceC", &MainWindow::accept_mce_signal},   {"mceE", &MainWindow::accept_mce_exp_signal},
    {"heaC", &MainWindow::accept_heat_signal},  {"heaE", &MainWindow::accept_heat_exp_signal},
    {"eprC", &MainWindow::accept_epr_signal},   {"eprE", &MainWindow::accept_epr_exp_signal},
    {"zeeC", &MainWindow::accept_zeeman_signal},
};

bool aborted() { return return_all.load() != 0; }

// The diagnostic line for a key not in a table: the text, exactly `len` key
// characters (the engine passes no terminator) and a line end, flushed.
void report_unknown_key(const char* what, const char* key, std::size_t len) {
  std::fputs(what, stdout);
  std::fwrite(key, 1, len, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

namespace bridge {

void zero_run_counters() {
  for (int64_t* c : {&sus_numB, &sus_exp_numB, &sus_numT, &sus_exp_numT, &mag_numB, &mag_numT,
                     &mag_exp_numT, &mag_exp_numB, &mce_numB, &mce_exp_numB, &mce_numT,
                     &mce_exp_numT, &heat_numB, &heat_exp_numB, &heat_numT, &heat_exp_numT,
                     &epr_numB, &epr_numF, &epr_numT, &epr_numDir, &epr_exp_numB})
    *c = 0;
}

}  // namespace bridge

extern "C" {

void send_text(const char* chars, int length, void* gui) {
  if (aborted()) return;
  // The line is copied here: the engine may reuse its buffer once this returns.
  const QString line = length > 0 ? QString::fromUtf8(chars, length) : QString();
  // What the line is (the start of an error report, a warning) holds only
  // during this call.
  static_cast<MainWindow*>(gui)->accept_text(line, zan_text_kind);
}

void send_plot_data(const char* key, int n, double value) {
  if (aborted()) return;
  for (const DataKey& k : data_keys) {
    if (std::memcmp(key, k.key, 7) != 0) continue;
    if (k.counter) *k.counter = static_cast<int64_t>(n);
    if (k.flag) *k.flag = true;
    if (k.vector && *k.vector) (*k.vector)->append(value);
    return;
  }
  report_unknown_key("We've got a problem in data transfer! - ", key, 7);
}

void send_plot_signal(const char* key, void* gui) {
  if (aborted()) return;
  plot_pending.store(1);
  const SignalKey* found = nullptr;
  for (const SignalKey& k : signal_keys)
    if (std::memcmp(key, k.key, 4) == 0) found = &k;
  if (!found) {
    report_unknown_key("We've got a problem in plot signals! - ", key, 4);
    plot_pending.store(0);
    return;
  }
  auto* window = static_cast<MainWindow*>(gui);
  (window->*(found->relay))();
  // The relay emits nothing once the abort flag is set; then no slot will come.
  if (aborted()) {
    plot_pending.store(0);
    return;
  }
  window->runs().wait_for_plot();
}

void send_progress(int percent, void* gui) {
  if (aborted()) return;
  progress.store(percent);
  static_cast<MainWindow*>(gui)->accept_progress_signal();
}

void send_states_signal(void* gui) {
  if (aborted()) return;
  static_cast<MainWindow*>(gui)->accept_states_signal();
}

}  // extern "C"

// Relays.  They run on the engine thread; the signals reach the window's slots
// queued on the GUI thread, tagged with the run they belong to.
#define ZAN_RELAY(relay, signal)                                    \
  void MainWindow::relay() {                                        \
    if (!aborted()) emit signal(runs_.run());                       \
  }
ZAN_RELAY(accept_sus_signal, plot_sus_signal)
ZAN_RELAY(accept_sus_exp_signal, plot_sus_exp_signal)
ZAN_RELAY(accept_mag_signal, plot_mag_signal)
ZAN_RELAY(accept_mag_exp_signal, plot_mag_exp_signal)
ZAN_RELAY(accept_mce_signal, plot_mce_signal)
ZAN_RELAY(accept_mce_exp_signal, plot_mce_exp_signal)
ZAN_RELAY(accept_heat_signal, plot_heat_signal)
ZAN_RELAY(accept_heat_exp_signal, plot_heat_exp_signal)
ZAN_RELAY(accept_epr_signal, plot_epr_signal)
ZAN_RELAY(accept_epr_exp_signal, plot_epr_exp_signal)
ZAN_RELAY(accept_zeeman_signal, plot_zeeman_signal)
ZAN_RELAY(accept_states_signal, show_states_signal)
#undef ZAN_RELAY

void MainWindow::accept_text(const QString& line, int kind) { emit show_text_signal(line, kind); }

void MainWindow::accept_progress_signal() { emit progress_bar_signal(runs_.run()); }

