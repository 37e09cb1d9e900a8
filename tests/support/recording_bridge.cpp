/*
 * The engine's five callbacks each append, under one mutex, to one shared Recording, which the
 * readers copy or scan under the same lock and reset_recording empties. Every callback drops its
 * call while return_all is set, so nothing after an abort is recorded.
 */
#include "support/recording_bridge.h"

#include "zan.h"

namespace zan_test {
namespace {
std::mutex g_mutex;
Recording g_rec;
}  // namespace

Recording recording() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_rec;
}

void reset_recording() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_rec = Recording{};
}

std::string text_log() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string out;
  for (std::size_t i = 0; i < g_rec.text.size(); ++i) {
    if (i) out += '\n';
    out += g_rec.text[i];
  }
  return out;
}

std::vector<double> values_of(const std::string& key) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<double> v;
  for (const auto& p : g_rec.plot_data)
    if (p.key == key) v.push_back(p.value);
  return v;
}

}  // namespace zan_test

using zan_test::g_mutex;
using zan_test::g_rec;

extern "C" {

void send_text(const char* chars, int length, void* gui) {
  if (return_all.load() != 0) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  // A length of 0 or less records an empty line.
  g_rec.text.emplace_back(chars, length > 0 ? static_cast<std::size_t>(length) : 0);
  g_rec.text_kinds.push_back(zan_text_kind);
  g_rec.handles.push_back(gui);
}

void send_plot_data(const char* key, int n, double value) {
  if (return_all.load() != 0) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  // The key is taken as exactly 7 characters (and as 4 characters for signals below), whatever the
  // string holds.
  g_rec.plot_data.push_back({std::string(key, 7), n, value});
}

void send_plot_signal(const char* key, void* gui) {
  if (return_all.load() != 0) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_rec.signals.emplace_back(key, 4);
  // handles gets one entry per text, signal, progress and states call, in call order; plot data
  // adds none.
  g_rec.handles.push_back(gui);
}

void send_progress(int percent, void* gui) {
  if (return_all.load() != 0) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_rec.progress.push_back(percent);
  g_rec.handles.push_back(gui);
}

void send_states_signal(void* gui) {
  if (return_all.load() != 0) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_rec.states_signals;
  g_rec.handles.push_back(gui);
}

}  // extern "C"
