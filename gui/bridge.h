// The window's side of the engine boundary: the shared plot vectors and counters
// the engine fills through send_plot_data, the handshake flag and the run flags.
//
// The engine writes the vectors and counters only between two plot handshakes and
// the plot slots read and empty them on the GUI thread while the engine waits, so
// they need no lock.  The flags are atomic.
#pragma once

#include <QVector>
#include <atomic>
#include <cstdint>
#include <pthread.h>

class MainWindow;

// Counters (a count of 32 bits widened with its sign).  "B" and "T" follow the
// observable: sus_numB counts the susceptibility fields (columns) and sus_numT
// the temperatures (rows), while mag_numB counts the magnetisation fields (rows)
// and mag_numT the temperatures (columns).
extern int64_t sus_numB, sus_exp_numB, sus_numT, sus_exp_numT;
extern int64_t mag_numB, mag_numT, mag_exp_numT, mag_exp_numB;
extern int64_t mce_numB, mce_exp_numB, mce_numT, mce_exp_numT;
extern int64_t heat_numB, heat_exp_numB, heat_numT, heat_exp_numT;
extern int64_t epr_numB, epr_numF, epr_numT, epr_numDir, epr_exp_numB;
extern int64_t totaldim, subdim, zeeman_numB;

// Set when a value of the experimental table arrives; cleared at every start.
extern bool have_sus_exp_data, have_mag_exp_data, have_mce_exp_data, have_heat_exp_data,
    have_epr_exp_data;

// The plot vectors: created empty by the first main window, never freed.
extern QVector<double>* sus_data;
extern QVector<double>* sus_exp_data;
extern QVector<double>* sus_fields;
extern QVector<double>* mag_data;
extern QVector<double>* mag_exp_data;
extern QVector<double>* mag_temps;
extern QVector<double>* mce_data;
extern QVector<double>* mce_exp_data;
extern QVector<double>* mce_fields;
extern QVector<double>* heat_data;
extern QVector<double>* heat_exp_data;
extern QVector<double>* heat_fields;
extern QVector<double>* epr_data;
extern QVector<double>* epr_exp_data;
extern QVector<double>* epr_freqs;
extern QVector<double>* epr_temps;
extern QVector<double>* epr_zee_data;
extern QVector<double>* epr_dirs;
extern QVector<double>* epr_trans_data;
extern QVector<double>* zeeman_data;

// Last percentage sent by send_progress.
extern std::atomic<int64_t> progress;
// Plot handshake: 1 while the engine waits for a plot slot to draw (the wait
// itself is the run controller's).
extern std::atomic<int> plot_pending;
// True from the start of a run until the engine thread has returned from ZanFort.
extern std::atomic<bool> zan_running;
// The window handed to the engine as its opaque handle.
extern MainWindow* ptr_to_object;
// The engine thread of the current run.
extern pthread_t thread_handle;

namespace bridge {

// Counter zeroing of a run start: the 21 counters of the observables.
void zero_run_counters();

}  // namespace bridge
