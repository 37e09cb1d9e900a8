// The engine's five window callbacks as no-ops, for programs without a window to
// feed (the benchmarks).  Linked as an object library, so the callbacks are in
// every program that links it, whatever the order of the libraries.
#include "zan.h"

extern "C" {
void send_text(const char*, int, void*) {}
void send_plot_data(const char*, int, double) {}
void send_plot_signal(const char*, void*) {}
void send_progress(int, void*) {}
void send_states_signal(void*) {}
}
