/*
 * Runs each engine job on its own pthread with a large reserved stack, and keeps that thread in
 * step with the GUI thread through the shared flags zan_running, return_all and plot_pending plus
 * one mutex and condition variable. ThreadProc owns and frees the EngineRun that start hands it,
 * lowers zan_running once ZanFort returns, and emits engine_returned with its run number. A stop
 * goes request_stop, then wait_for_engine or join, then settle.
 */
#include "run_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <pthread.h>
#include <thread>

#include "bridge.h"
#include "zan.h"

namespace {

// What the engine thread is given: copies of the job's names as the file
// system's bytes, the run it belongs to, the window handle and the controller.
struct EngineRun {
  QByteArray dir;
  QByteArray job;
  quint64 run;
  void* gui;
  RunController* controller;
};

}  // namespace

// The engine thread: one whole job, then the end of the run handed back to the
// GUI thread (queued).
extern "C" void* ThreadProc(void* arg) {
  auto* engine_run = static_cast<EngineRun*>(arg);
  const int64_t dir_len = engine_run->dir.size();
  const int64_t job_len = engine_run->job.size();
  ZanFort(engine_run->dir.constData(), &dir_len, engine_run->job.constData(), &job_len,
          engine_run->gui);
  zan_running.store(false);
  emit engine_run->controller->engine_returned(engine_run->run);
  // Freed only after the emit, which still reads run and controller from it.
  delete engine_run;
  return nullptr;
}

RunController::RunController(QObject* parent) : QObject(parent) {}

RunController::~RunController() { abandon(); }

void RunController::abandon() {
  if (!unjoined_) return;
  request_stop();
  join();
  settle();
}

void RunController::settle() {
  plot_pending.store(0);
  return_all.store(0);
  zan_running.store(false);
}

bool RunController::names_fit(const QByteArray& dir, const QByteArray& job) {
  return dir.size() <= max_name_bytes && job.size() <= max_name_bytes;
}

RunController::StartResult RunController::start(const QByteArray& dir, const QByteArray& job,
                                                void* gui, int* error) {
  if (!names_fit(dir, job)) return StartResult::names_too_long;
  return_all.store(0);
  zan_running.store(true);
  // Runs count up from 1: after run 3 this one is 4, and deliveries still tagged 3 then fail
  // is_current.
  const quint64 run = run_.load() + 1;
  run_.store(run);

  auto* engine_run = new EngineRun{dir, job, run, gui, this};
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) {
    rc = pthread_attr_setstacksize(&attr, engine_stack_bytes);
    if (rc == 0) rc = pthread_create(&thread_handle, &attr, ThreadProc, engine_run);
    pthread_attr_destroy(&attr);
  }
  // The EngineRun never reached a thread, so it is freed here; unjoined_ stays false, so join and
  // abandon then do nothing.
  if (rc != 0) {
    delete engine_run;
    zan_running.store(false);
    if (error) *error = rc;
    return StartResult::no_thread;
  }
  unjoined_ = true;
  return StartResult::started;
}

void RunController::request_stop() {
  {
    std::lock_guard<std::mutex> lock(handshake_mutex_);
    // Stored under the mutex so wait_for_plot cannot test its predicate, miss this store and then
    // sleep through the notify.
    return_all.store(1);
  }
  handshake_.notify_all();
}

bool RunController::wait_for_engine(int max_ms) {
  QElapsedTimer clock;
  clock.start();
  while (zan_running.load()) {
    if (clock.elapsed() >= max_ms) return false;
    // Serving events lets queued plot signals reach their slot, whose plot_drawn releases an
    // engine waiting in wait_for_plot.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void RunController::join() {
  if (!unjoined_) return;
  pthread_join(thread_handle, nullptr);
  unjoined_ = false;
}

void RunController::wait_for_plot() {
  std::unique_lock<std::mutex> lock(handshake_mutex_);
  handshake_.wait(lock, [] { return plot_pending.load() == 0 || return_all.load() != 0; });
}

void RunController::plot_drawn() {
  {
    std::lock_guard<std::mutex> lock(handshake_mutex_);
    plot_pending.store(0);
  }
  handshake_.notify_all();
}
