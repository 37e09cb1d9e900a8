// The engine's five window callbacks as no-ops, for benchmark programs, which
// have no window to feed.  Include it in exactly one source file per program.
#pragma once

extern "C" {
void send_text(const char*, int, void*) {}
void send_plot_data(const char*, int, double) {}
void send_plot_signal(const char*, void*) {}
void send_progress(int, void*) {}
void send_states_signal(void*) {}
}
