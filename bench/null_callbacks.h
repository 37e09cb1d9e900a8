// The engine's five window callbacks for benchmark programs: nothing to show.
// Include it in exactly one source file of a benchmark program.
#pragma once

#include "zan.h"

extern "C" {
void send_text(const char*, int, void*) {}
void send_plot_data(const char*, int, double) {}
void send_plot_signal(const char*, void*) {}
void send_progress(int, void*) {}
void send_states_signal(void*) {}
}
