// A bridge for engine tests: the five callbacks of the window, recording every
// call so that tests can assert the exact run log, plot streams and signals.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace zan_test {

struct PlotData {
  std::string key;  // 7 characters
  int n;
  double value;
};

struct Recording {
  std::vector<std::string> text;       // send_text lines, in order
  std::vector<int> text_kinds;         // the zan_text_kind of each line
  std::vector<PlotData> plot_data;     // send_plot_data calls
  std::vector<std::string> signals;    // send_plot_signal keys (4 characters)
  std::vector<int> progress;           // send_progress percentages
  int states_signals = 0;              // send_states_signal calls
  std::vector<void*> handles;          // gui handles seen by the callbacks
};

// The recording of all callbacks since the last reset.  Thread-safe.
Recording recording();
void reset_recording();

// The run log as one string, lines joined with '\n'.
std::string text_log();
// The values sent under one data key, in order.
std::vector<double> values_of(const std::string& key);

}  // namespace zan_test
