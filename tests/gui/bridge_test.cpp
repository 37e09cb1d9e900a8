// The engine bridge: data keys, signal keys, the plot handshake, text and
// progress, and the abort flag, with the callbacks called from engine threads.
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "bridge.h"
#include "fake_engine.h"
#include "gui_support.h"
#include "zan.h"

namespace {

// Captures what the code under test writes to standard output.
class StdoutCapture {
 public:
  // Drives the GUI bridge from plain threads that stand in for the engine. send_plot_data fills
  // the shared counters and vectors named by 7-character keys. send_plot_signal raises
  // plot_pending and waits until the matching slot has consumed the vectors or a stop is
  // requested, while send_text and send_progress queue updates for the window. Each test starts
  // with return_all and plot_pending at 0, cleared counters and vectors, and the have-data flags
  // false, on one MainWindow shared by the whole run. StdoutCapture, built here by redirecting
  // standard output into a temporary file, records the bridge's complaints about unknown keys.
  StdoutCapture() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    file_ = std::tmpfile();
    dup2(fileno(file_), STDOUT_FILENO);
  }
  // Flushes, restores the saved descriptor and reads back the whole file. It is the only place
  // that undoes the redirection, so each capture needs exactly one call to it.
  QByteArray text() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
    std::rewind(file_);
    QByteArray out;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, int(n));
    std::fclose(file_);
    return out;
  }

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

}  // namespace

class BridgeTest : public QObject {
  Q_OBJECT
  SettingsSandbox sandbox;
  MainWindow* w = nullptr;

 private slots:
  // One window serves every test function; init() resets the shared state between them.
  void initTestCase() {
    sandbox.clear();
    w = new MainWindow;
  }
  void cleanupTestCase() { delete w; }
  void init() {
    return_all.store(0);
    plot_pending.store(0);
    bridge::zero_run_counters();
    w->clear_data();
    have_sus_exp_data = have_mag_exp_data = have_mce_exp_data = have_heat_exp_data =
        have_epr_exp_data = false;
  }

  // Each row names a key with the counter it sets, the vector it appends to and the have-data flag
  // it raises; nullptr marks what the key does not touch.
  void data_keys_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<void*>("counter");
    QTest::addColumn<void*>("vector");
    QTest::addColumn<void*>("flag");
    auto row = [](const char* key, int64_t* c, QVector<double>* v, bool* f) {
      QTest::newRow(key) << QByteArray(key) << static_cast<void*>(c) << static_cast<void*>(v)
                         << static_cast<void*>(f);
    };
    row("susCalB", &sus_numB, sus_fields, nullptr);
    row("susExpB", &sus_exp_numB, nullptr, nullptr);
    row("magCalT", &mag_numT, mag_temps, nullptr);
    row("magExpT", &mag_exp_numT, nullptr, nullptr);
    row("mceCalB", &mce_numB, mce_fields, nullptr);
    row("mceExpB", &mce_exp_numB, nullptr, nullptr);
    row("heaCalB", &heat_numB, heat_fields, nullptr);
    row("heaExpB", &heat_exp_numB, nullptr, nullptr);
    row("epr_TTT", &epr_numT, epr_temps, nullptr);
    row("epr_FFF", &epr_numF, epr_freqs, nullptr);
    row("eprCalD", &epr_numDir, nullptr, nullptr);
    row("tot_dim", &totaldim, nullptr, nullptr);
    row("sub_dim", &subdim, nullptr, nullptr);
    row("sus_exp", &sus_exp_numT, sus_exp_data, &have_sus_exp_data);
    row("mag_exp", &mag_exp_numB, mag_exp_data, &have_mag_exp_data);
    row("mce_exp", &mce_exp_numT, mce_exp_data, &have_mce_exp_data);
    row("hea_exp", &heat_exp_numT, heat_exp_data, &have_heat_exp_data);
    row("epr_exp", &epr_exp_numB, epr_exp_data, &have_epr_exp_data);
    row("sus_cal", &sus_numT, sus_data, nullptr);
    row("mag_cal", &mag_numB, mag_data, nullptr);
    row("mce_cal", &mce_numT, mce_data, nullptr);
    row("hea_cal", &heat_numT, heat_data, nullptr);
    row("epr_cal", &epr_numB, epr_data, nullptr);
    row("epr_zee", nullptr, epr_zee_data, nullptr);
    row("epr_dir", nullptr, epr_dirs, nullptr);
    row("epr_tra", nullptr, epr_trans_data, nullptr);
    row("zee_cal", &zeeman_numB, zeeman_data, nullptr);
  }

  void data_keys() {
    QFETCH(QByteArray, key);
    QFETCH(void*, counter);
    QFETCH(void*, vector);
    QFETCH(void*, flag);
    // The key is read as exactly 7 characters: what follows it does not count.
    const QByteArray buffer = key + "XYZ";
    // Count -3, then 12: the counter keeps the last count, while both values are appended in
    // order.
    send_plot_data(buffer.constData(), -3, 0.25);
    send_plot_data(buffer.constData(), 12, 0.5);
    if (counter) QCOMPARE(*static_cast<int64_t*>(counter), int64_t(12));
    if (vector)
      QCOMPARE(*static_cast<QVector<double>*>(vector), QVector<double>({0.25, 0.5}));
    if (flag) QVERIFY(*static_cast<bool*>(flag));
    // Nothing else was touched.
    int64_t others = 0;
    // Sums every other run counter, which would be nonzero if the key had set one of them.
    for (int64_t* c : {&sus_numB, &sus_exp_numB, &sus_numT, &sus_exp_numT, &mag_numB, &mag_numT,
                       &mag_exp_numT, &mag_exp_numB, &mce_numB, &mce_exp_numB, &mce_numT,
                       &mce_exp_numT, &heat_numB, &heat_exp_numB, &heat_numT, &heat_exp_numT,
                       &epr_numB, &epr_numF, &epr_numT, &epr_numDir, &epr_exp_numB})
      if (c != counter) others += *c;
    QCOMPARE(others, int64_t(0));
    // These three counters are outside that sum and are reset by hand for the next row.
    totaldim = subdim = zeeman_numB = 0;
  }

  void counts_keep_their_sign() {
    // A negative count is stored exactly as sent.
    send_plot_data("tot_dim", -5, 0.0);
    QCOMPARE(totaldim, int64_t(-5));
    totaldim = 0;
  }

  void unknown_keys() {
    StdoutCapture out;
    // A 7-byte key at the very end of its buffer, one character off a known key.
    const char key[7] = {'s', 'u', 's', '_', 'c', 'a', 'X'};
    send_plot_data(key, 4, 1.0);
    const char signal_key[4] = {'s', 'u', 's', 'X'};
    plot_pending.store(0);
    send_plot_signal(signal_key, w);  // returns at once: no slot will come
    QCOMPARE(out.text(), QByteArray("We've got a problem in data transfer! - sus_caX\n"
                                    "We've got a problem in plot signals! - susX\n"));
    // An unknown signal key neither raises plot_pending nor stores anything.
    QCOMPARE(plot_pending.load(), 0);
    QCOMPARE(sus_numT, int64_t(0));
    QVERIFY(sus_data->isEmpty());
  }

  void handshake_completes_when_the_slot_has_run() {
    // A susceptibility table of 3 temperatures and 2 fields, then its signal.
    std::atomic<bool> returned{false};
    std::thread engine([&] {
      // Two field values first, then the table values sent with count 3.
      for (double field : {0.1, 1.0}) send_plot_data("susCalB", 2, field);
      for (int i = 0; i < 9; ++i) send_plot_data("sus_cal", 3, 0.1 * i);
      send_plot_signal("susC", w);
      returned = true;
    });
    // QTRY_VERIFY runs the GUI event loop while waiting, which lets the queued slot run and
    // release the engine thread.
    QTRY_VERIFY(returned.load());
    engine.join();
    QVERIFY(sus_data->isEmpty());  // consumed by the slot before the engine went on
    QCOMPARE(plot_pending.load(), 0);
    QCOMPARE(sus_numT, int64_t(3));
  }

  void abort_ends_the_wait_without_a_slot() {
    std::atomic<bool> returned{false};
    std::thread engine([&] {
      send_plot_signal("magC", w);
      returned = true;
    });
    // The GUI thread processes no events, so no slot runs.
    QThread::msleep(50);
    // After 50 ms with no events processed, the engine thread is still blocked with plot_pending
    // at 1.
    QVERIFY(!returned.load());
    QCOMPARE(plot_pending.load(), 1);
    QElapsedTimer timer;
    timer.start();
    // Stopping the runs must release the waiting thread within 100 ms.
    w->runs().request_stop();
    while (!returned.load() && timer.elapsed() < 1000) QThread::usleep(100);
    QVERIFY(returned.load());
    QVERIFY(timer.elapsed() < 100);
    engine.join();
    // The queued signal was emitted before the abort; it must not disturb a later run.
    QCoreApplication::sendPostedEvents(w, QEvent::MetaCall);
  }

  void callbacks_do_nothing_once_aborted() {
    // With return_all set, every callback below must return without effect.
    return_all.store(1);
    progress.store(7);
    send_plot_data("sus_cal", 3, 1.0);
    send_progress(50, w);
    send_text("late", 4, w);
    send_states_signal(w);
    plot_pending.store(0);
    send_plot_signal("susC", w);
    QCOMPARE(plot_pending.load(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(sus_numT, int64_t(0));
    QVERIFY(sus_data->isEmpty());
    QCOMPARE(progress.load(), int64_t(7));
    QVERIFY(WindowProbe(w).ui()->output_box->toPlainText().isEmpty());
  }

  void text_lines() {
    WindowProbe p(w);
    p.ui()->output_box->clear();
    std::thread engine([&] {
      // Four bytes are sent, the third not valid UTF-8, which appears as U+FFFD.
      char buffer[16] = "fo\xff" "o";
      send_text(buffer, 4, w);
      std::memset(buffer, 'x', sizeof buffer);  // the line was copied
      // Length 0 adds an empty line, the second of the three blocks.
      send_text(buffer, 0, w);
      const QByteArray chi = QString::fromUtf8("\u03c7T = 0.375").toUtf8();
      send_text(chi.constData(), chi.size(), w);
    });
    engine.join();
    QTRY_COMPARE(p.ui()->output_box->blockCount(), 3);
    QCOMPARE(p.ui()->output_box->toPlainText(),
             QString::fromUtf8("fo\ufffdo\n\n\u03c7T = 0.375"));
  }

  void progress_from_many_threads() {
    WindowProbe p(w);
    std::vector<std::thread> workers;
    // 8 threads send 1000 reports each with values 0 to 100; the final 73 is what shows once the
    // queue drains.
    for (int t = 0; t < 8; ++t)
      workers.emplace_back([&, t] {
        for (int i = 0; i < 1000; ++i) send_progress((t * 13 + i) % 101, w);
      });
    for (auto& worker : workers) worker.join();
    send_progress(73, w);
    QTRY_COMPARE(p.progress_value(), 73);
    // A report sent before the engine's end and shown after it (the stop step
    // has raised the abort flag) keeps its value; once aborted nothing is sent.
    send_progress(88, w);
    return_all.store(1);
    // Sent after the abort flag, so it is dropped and 88 stays.
    send_progress(5, w);
    QTRY_COMPARE(p.progress_value(), 88);
    QCoreApplication::processEvents();
    QCOMPARE(p.progress_value(), 88);
  }

  void every_signal_key_reaches_its_slot() {
    struct Row {
      const char* key;
      QVector<double>* consumed;
    };
    const Row rows[] = {{"susC", sus_data},     {"susE", sus_exp_data}, {"magC", mag_data},
                        {"magE", mag_exp_data}, {"mceC", mce_data},     {"mceE", mce_exp_data},
                        {"heaC", heat_data},    {"heaE", heat_exp_data}, {"eprC", epr_data},
                        {"eprE", epr_exp_data}, {"zeeC", zeeman_data}};
    // Tables of one row and no data column, which every slot takes.
    for (int64_t* rows_counter : {&sus_numT, &sus_exp_numT, &mag_numB, &mag_exp_numB, &mce_numT,
                                  &mce_exp_numT, &heat_numT, &heat_exp_numT, &epr_numB,
                                  &epr_exp_numB, &zeeman_numB})
      *rows_counter = 1;
    // For each key one value is appended and the signal is sent from its own thread; the slot must
    // empty the vector before the thread is released.
    for (const Row& row : rows) {
      row.consumed->append(1.0);
      std::atomic<bool> returned{false};
      std::thread engine([&] {
        send_plot_signal(row.key, w);
        returned = true;
      });
      QTRY_VERIFY2(returned.load(), row.key);
      engine.join();
      QVERIFY2(row.consumed->isEmpty(), row.key);
    }
  }
};

// QTEST_MAIN provides the application object and the event loop that the QTRY_ macros run.
QTEST_MAIN(BridgeTest)
#include "bridge_test.moc"
