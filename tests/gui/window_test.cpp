// The main window's form, its start-up state, the window-state round trip, the
// close handling without a run, and the actions, menus and tool bars.
#include <QFontInfo>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include "bridge.h"
#include "fake_engine.h"
#include "gui_support.h"
#include "zan.h"
#include "zan_version.h"

class WindowTest : public QObject {
  Q_OBJECT
  SettingsSandbox sandbox;

 private slots:
  void init() {
    sandbox.clear();
    fake_engine::reset();
  }

  // Builds the generated form on a bare QMainWindow, without MainWindow's start-up code, so it
  // sees the form's own values: size 1166x727 and page 8 current. first_start_defaults then
  // expects MainWindow to replace these with 1000x600 at 50,50 and page 0.
  void form_tree() {
    QMainWindow host;
    Ui_MainWindow ui;
    ui.setupUi(&host);
    QCOMPARE(host.objectName(), QString("MainWindow"));
    QCOMPARE(host.size(), QSize(1166, 727));
    QCOMPARE(ui.tabWidget->currentIndex(), 8);

    // Tab titles in page order; the three susceptibility titles go through fromUtf8 because they
    // hold a non-ASCII letter.
    const QStringList titles = {"Mag.", "Reduced Mag.", "MCE", "Heat Capacity",
                                QString::fromUtf8("\u03c7T"), QString::fromUtf8("\u03c7"),
                                QString::fromUtf8("1/\u03c7"), "Zeeman", "EPR", "States"};
    const QStringList pages = {"tab",   "tab_2", "tab_3", "tab_4", "tab_5",
                               "tab_6", "tab_7", "tab_8", "tab_9", "tab_10"};
    // Ten pages, each checked for its title and its object name.
    QCOMPARE(ui.tabWidget->count(), 10);
    for (int i = 0; i < 10; ++i) {
      QCOMPARE(ui.tabWidget->tabText(i), titles[i]);
      QCOMPARE(ui.tabWidget->widget(i)->objectName(), pages[i]);
    }
    const QStringList plots = {"mag_plot",    "redmag_plot", "mce_plot",
                               "heat_plot",   "sus_plot",    "chi_plot",
                               "invchi_plot", "zeeman_plot", "epr_plot"};
    // Only the first nine pages hold a plot; the tenth, States, is not searched.
    for (int i = 0; i < 9; ++i)
      QVERIFY(ui.tabWidget->widget(i)->findChild<QCustomPlot*>(plots[i]) != nullptr);

    // Two panes per splitter, in the stated order.
    QCOMPARE(ui.LR_splitter->count(), 2);
    // The left pane of LR_splitter is layoutWidget, which holds the input editor classic_box.
    QCOMPARE(ui.LR_splitter->widget(0), ui.layoutWidget);
    QVERIFY(ui.layoutWidget->isAncestorOf(ui.classic_box));
    QCOMPARE(ui.TB_splitter->count(), 2);
    // TB_splitter is vertical, with the plot tabs in its first (upper) pane and the output pane in
    // its second.
    QVERIFY(ui.TB_splitter->widget(0)->isAncestorOf(ui.tabWidget));
    QVERIFY(ui.TB_splitter->widget(1)->isAncestorOf(ui.output_box));
    QCOMPARE(ui.TB_splitter->orientation(), Qt::Vertical);

    // Every layout has spacing 6; installed layouts have their stated margins.
    for (QLayout* layout : host.findChildren<QLayout*>()) {
      if (layout->objectName().isEmpty()) continue;  // the toolkit's own
      QCOMPARE(layout->spacing(), 6);
    }
    // The margins differ from layout to layout, so each installed layout is checked by name.
    QCOMPARE(ui.verticalLayout_2->contentsMargins(), QMargins(11, 11, 11, 11));
    QCOMPARE(ui.verticalLayout->contentsMargins(), QMargins(9, 4, 9, 6));
    QCOMPARE(ui.horizontalLayout_5->contentsMargins(), QMargins(0, 0, 4, 0));
    QCOMPARE(ui.horizontalLayout_4->contentsMargins(), QMargins(4, 0, 0, 0));
    QCOMPARE(ui.verticalLayout_4->contentsMargins(), QMargins(0, 0, 0, 4));
    QCOMPARE(ui.verticalLayout_3->contentsMargins(), QMargins(0, 4, 0, 0));

    // Output lines are never wrapped, while the input editor wraps at the widget's width.
    QCOMPARE(ui.output_box->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(ui.classic_box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(ui.cwd_label->text().isEmpty());
    QCOMPARE(ui.groupBox_4->title(), QString("Directory"));
    QCOMPARE(ui.input_group_box->title(), QString("Input"));
    QCOMPARE(ui.groupBox_2->title(), QString("Output"));
    // The slider row sits below the EPR plot.
    QCOMPARE(ui.verticalLayout_22->indexOf(ui.epr_plot), 0);
    // In the bare form the slider is first in its row; first_start_defaults finds epr_dir_label at
    // index 0 of the same layout, which shows that MainWindow inserts the label in front of the
    // slider.
    QCOMPARE(ui.epr_slider_layout->indexOf(ui.epr_slider), 0);

    // A host that already has a name keeps it through setupUi, whereas the unnamed host above was
    // given MainWindow.
    QMainWindow named;
    named.setObjectName("Other");
    Ui_MainWindow ui2;
    ui2.setupUi(&named);
    QCOMPARE(named.objectName(), QString("Other"));
  }

  // With the settings emptied by init, the window falls back to its first-start state: the fixed
  // geometry, the first tab, no directory, Idle status, Start enabled and Stop disabled, and the
  // sim mode.
  void first_start_defaults() {
    MainWindow w;
    WindowProbe p(&w);
    QCOMPARE(w.geometry(), QRect(50, 50, 1000, 600));
    QCOMPARE(p.ui()->tabWidget->currentIndex(), 0);
    QVERIFY(p.ui()->cwd_label->text().isEmpty());
    QCOMPARE(w.windowTitle(), QString("ZAN"));
    QCOMPARE(p.status(), QString("Idle"));
    QVERIFY(p.start()->isEnabled());
    QVERIFY(!p.stop()->isEnabled());
    QCOMPARE(w.op_mode, QString("sim"));
    // fixedFont is a global that has to resolve to a fixed-pitch font, and the three text panes
    // must all show at 16 points.
    QVERIFY(QFontInfo(fixedFont).fixedPitch());
    for (QPlainTextEdit* pane : {p.ui()->classic_box, p.ui()->output_box, p.ui()->states_box})
      QCOMPARE(pane->font().pointSize(), 16);
    // Output and states are for display only, while the input editor stays editable.
    QVERIFY(p.ui()->output_box->isReadOnly());
    QVERIFY(p.ui()->states_box->isReadOnly());
    QVERIFY(!p.ui()->classic_box->isReadOnly());
    QCOMPARE(p.ui()->states_box->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(p.ui()->epr_slider->isHidden());
    QCOMPARE(p.ui()->epr_slider_layout->indexOf(p.epr_dir_label()), 0);
    // At start the EPR plot has only a single row in its layout.
    QCOMPARE(p.ui()->epr_plot->plotLayout()->rowCount(), 1);
    // The global result vectors exist but stay empty until a run fills them; the null check comes
    // first so that isEmpty is never called through a null pointer.
    for (QVector<double>* v : {sus_data, mag_temps, epr_trans_data, zeeman_data})
      QVERIFY(v != nullptr && v->isEmpty());
  }

  void images_are_compiled_in() {
    // The ":/images/..." paths resolve only after the resources have been registered, so the
    // registration call must come before the images are loaded.
    zan_register_resources();
    const QImage splash(":/images/splash.png");
    const QImage icon(":/images/about_icon.png");
    QCOMPARE(splash.size(), QSize(660, 660));
    QVERIFY(splash.hasAlphaChannel());
    // The about icon is 50 pixels high, which is the icon height that about_box expects.
    QCOMPARE(icon.size(), QSize(50, 50));
    QVERIFY(icon.hasAlphaChannel());
  }

  // The first window lives in its own scope, so it is closed and destroyed before the stored
  // values are read back. A second window then restores them.
  void window_state_round_trip() {
    QByteArray splitter_state, plot_splitter_state;
    {
      MainWindow w;
      WindowProbe p(&w);
      // The window is never shown here, so close records it as not maximised (0).
      w.setGeometry(70, 80, 900, 500);
      p.ui()->tabWidget->setCurrentIndex(4);
      p.ui()->LR_splitter->setSizes({200, 700});
      p.ui()->TB_splitter->setSizes({150, 250});
      // The splitter states are taken after setSizes, so the comparison works on opaque state
      // bytes rather than on pixel sizes the platform might adjust.
      splitter_state = p.ui()->LR_splitter->saveState();
      plot_splitter_state = p.ui()->TB_splitter->saveState();
      // cwd is a global; closing the window stores it under wd_path.
      cwd = "/some/jobs";
      // close succeeds because no input was edited, and the settings are written during this
      // accepted close.
      QVERIFY(w.close());
    }
    {
      QSettings s;
      QCOMPARE(s.value("window_maximised").toInt(), 0);
      QCOMPARE(s.value("window_x").toInt(), 70);
      QCOMPARE(s.value("window_y").toInt(), 80);
      QCOMPARE(s.value("window_width").toInt(), 900);
      QCOMPARE(s.value("window_height").toInt(), 500);
      QCOMPARE(s.value("plot_tab").toInt(), 4);
      QCOMPARE(s.value("wd_path").toString(), QString("/some/jobs"));
      QCOMPARE(s.value("splitter").toByteArray(), splitter_state);
      QCOMPARE(s.value("plot_splitter").toByteArray(), plot_splitter_state);
    }
    // Clearing cwd here means that finding "/some/jobs" afterwards shows the new window read it
    // from the settings.
    cwd.clear();
    MainWindow again;
    WindowProbe p(&again);
    QCOMPARE(again.geometry(), QRect(70, 80, 900, 500));
    QCOMPARE(p.ui()->tabWidget->currentIndex(), 4);
    QCOMPARE(cwd, QString("/some/jobs"));
    QCOMPARE(p.ui()->cwd_label->text(), QString("/some/jobs"));
    QCOMPARE(p.ui()->LR_splitter->saveState(), splitter_state);
    QCOMPARE(p.ui()->TB_splitter->saveState(), plot_splitter_state);
    // The directory is restored, but no job is chosen.
    QVERIFY(!again.wd_selected);
    QCOMPARE(again.windowTitle(), QString("ZAN"));
  }

  void plots_get_most_of_the_right_hand_side() {
    // At the default size the plots take at least half the height beside the
    // input, and the output pane still shows some lines.
    MainWindow w;
    WindowProbe p(&w);
    // Layout heights become real only once the window is shown and exposed.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const int plots = p.ui()->tabWidget->height();
    const int right = p.ui()->TB_splitter->height();
    // The plot tabs must hold at least half the height of the right-hand splitter; for a splitter
    // 500 high, the tabs need 250 or more. The message reports both heights.
    QVERIFY2(2 * plots >= right, qPrintable(QString("%1 of %2").arg(plots).arg(right)));
    QVERIFY(p.ui()->output_box->height() >= 80);
  }

  void maximised_window_reopens_maximised() {
    {
      MainWindow w;
      // Close records the maximised state as 1. A new window then takes on WindowMaximized from
      // the settings before it is ever shown.
      w.showMaximized();
      QVERIFY(w.close());
    }
    QCOMPARE(QSettings().value("window_maximised").toInt(), 1);
    MainWindow again;
    QVERIFY(again.windowState() & Qt::WindowMaximized);
  }

  void close_with_unsaved_edits() {
    // ScriptedPrompts supplies the answer to each save question from save_answers and records the
    // text of each prompt in shown.
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    w.show();
    // Editing the input by itself is enough to set input_modified, which makes close ask first.
    p.ui()->classic_box->setPlainText("****Spin\n1\n");
    QVERIFY(w.input_modified);

    prompts.save_answers = {QMessageBox::Cancel};
    // Cancel refuses the close: the window stays visible, and because settings are only written on
    // an accepted close, none exist yet.
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QVERIFY(QSettings().allKeys().isEmpty());  // nothing written

    prompts.save_answers = {QMessageBox::Discard};
    QVERIFY(w.close());
    QVERIFY(QSettings().contains("window_x"));
    // The question was asked once per close attempt, so twice in all.
    QCOMPARE(prompts.shown, QStringList({"save?", "save?"}));
  }

  void close_with_failed_save_stays_open() {
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    // The window is never shown; the save question is still asked when close is called.
    p.ui()->classic_box->setPlainText("text");
    prompts.save_answers = {QMessageBox::Save};
    // The save target lies in a folder that does not exist, so writing it fails. Close is then
    // refused, the edits and their flag are kept, no settings are written, and a warning is shown.
    prompts.save_names = {"/nonexistent-folder/job.input"};
    QVERIFY(!w.close());
    QVERIFY(w.input_modified);
    QCOMPARE(p.ui()->classic_box->toPlainText(), QString("text"));
    QVERIFY(!QSettings().contains("window_x"));
    QVERIFY(prompts.shown.contains("warning: Input not saved"));
  }

  void actions_menus_and_tool_bars() {
    MainWindow w;
    WindowProbe p(&w);
    // Each row pairs a menu text with its shortcut; an empty QKeySequence means the action has no
    // shortcut.
    struct Row {
      const char* text;
      QKeySequence key;
    };
    const Row file_rows[] = {{"&New", QKeySequence(QKeySequence::New)},
                             {"&Open", QKeySequence(QKeySequence::Open)},
                             {"&Save", QKeySequence(QKeySequence::Save)},
                             {"Save &as", QKeySequence("Ctrl+Shift+S")}};
    const Row tools_rows[] = {{"Save &plots", QKeySequence("Ctrl+P")},
                              {"Save &report", QKeySequence("Ctrl+R")},
                              {"&Copy .res to .exp", QKeySequence()},
                              {"Check for &updates", QKeySequence("Ctrl+U")},
                              {"Preferences", QKeySequence()},
                              {"About ZAN", QKeySequence()}};

    QCOMPARE(w.menuBar()->actions().size(), 3);
    QCOMPARE(p.file_menu()->title(), QString("&File"));
    QCOMPARE(p.operation_menu()->title(), QString("&Operation"));
    QCOMPARE(p.tools_menu()->title(), QString("&Tools"));

    const QList<QAction*> file = p.file_menu()->actions();
    // The seventeen entries are 4 file actions, a separator, 10 recent-file slots, a separator and
    // Exit, at indices 0-3, 4, 5-14, 15 and 16.
    QCOMPARE(file.size(), 4 + 1 + 10 + 1 + 1);
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(file[i]->text(), QString(file_rows[i].text));
      QCOMPARE(file[i]->shortcut(), file_rows[i].key);
      // The tool bar holds the same QAction objects as the menu, not copies of them, so any change
      // to an action shows in both places.
      QCOMPARE(p.file_tool_bar()->actions()[i], file[i]);
    }
    // file[4] is the separator that the window shows and hides together with the recent-file list;
    // file[15] sits before Exit and stays visible.
    QCOMPARE(file[4], p.separator());
    QVERIFY(file[4]->isSeparator());
    for (int i = 0; i < 10; ++i) QCOMPARE(file[5 + i], p.recent(i));
    QVERIFY(file[15]->isSeparator());
    QCOMPARE(file[16]->text(), QString("E&xit"));
    QCOMPARE(file[16]->shortcut(), QKeySequence("Ctrl+Q"));
    // No recent files: neither entries nor their separator; the one before Exit stays.
    QVERIFY(!p.separator()->isVisible());
    for (int i = 0; i < 10; ++i) QVERIFY(!p.recent(i)->isVisible());
    QVERIFY(file[15]->isVisible());

    const QList<QAction*> op = p.operation_menu()->actions();
    // Start and Stop are shared in the same way between the Operation menu and its tool bar.
    QCOMPARE(op, QList<QAction*>({p.start(), p.stop()}));
    QCOMPARE(p.operation_tool_bar()->actions(), op);
    QCOMPARE(p.start()->text(), QString("&Start"));
    QCOMPARE(p.start()->shortcut(), QKeySequence(Qt::Key_F5));
    QCOMPARE(p.stop()->text(), QString("S&top"));
    QCOMPARE(p.stop()->shortcut(), QKeySequence(Qt::Key_Escape));

    const QList<QAction*> tools = p.tools_menu()->actions();
    QCOMPARE(tools.size(), 6);
    // The Tools tool bar lists all six menu actions, including those that have no shortcut.
    QCOMPARE(p.tools_tool_bar()->actions(), tools);
    for (int i = 0; i < 6; ++i) {
      QCOMPARE(tools[i]->text(), QString(tools_rows[i].text));
      QCOMPARE(tools[i]->shortcut(), tools_rows[i].key);
    }
    // Each tool bar's title matches its menu title, ampersand included.
    QCOMPARE(p.file_tool_bar()->windowTitle(), QString("&File"));
    QCOMPARE(p.operation_tool_bar()->windowTitle(), QString("&Operation"));
    QCOMPARE(p.tools_tool_bar()->windowTitle(), QString("&Tools"));
  }

  // Stop is disabled while idle, so pressing Escape (its shortcut) must neither change the Idle
  // status nor set return_all.
  void esc_while_idle_does_nothing() {
    MainWindow w;
    WindowProbe p(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(p.status(), QString("Idle"));
    QCOMPARE(return_all.load(), 0);
  }

  void about_box() {
    MainWindow w;
    QString text;
    int icon_height = 0;
    // Registers a callback for the next message box; it records the box's text and the height of
    // its icon.
    on_next_box([&](QMessageBox* box) {
      text = box->text();
      icon_height = box->iconPixmap().height();
    });
    for (QAction* a : WindowProbe(&w).tools_menu()->actions())
      if (a->text() == "About ZAN") a->trigger();
    // The first line of the box must be the version string followed by a newline.
    QVERIFY(text.startsWith(QString("ZAN version ") + ZAN_VERSION + "\n"));
    QCOMPARE(icon_height, 50);
  }

  // The box of a warning stays inside its window and shows its whole text:
  // every line wrapped to its width, a long item without a blank too, and a
  // text taller than the window scrolls.  Without a window it stays on the
  // screen.
  void text_box_stays_inside_its_window_data() {
    QTest::addColumn<QSize>("window");  // invalid: no window
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole");  // shown without scrolling
    // Ten copies of a block name joined with no blank give a 180-character word that can only be
    // broken inside the word.
    const QString item = "Unknown block " + QString("****Wrongblockname").repeated(10) +
                         "\nCheck: job.input";
    // The path has a single 216-character folder name with no blank in it.
    const QString path = "This input file cannot be written (Permission denied):\n/home/" +
                         QString("verylongfoldername").repeated(12) + "/job.input";
    QStringList tall;
    // Eighty lines, meant to be taller than the 500-pixel window of the row that uses them.
    for (int i = 0; i < 80; ++i) tall << QString("line %1 of a long report").arg(i);
    QTest::newRow("long item") << QSize(1000, 600) << item << true;
    QTest::newRow("long item, small window") << QSize(420, 320) << item << true;
    QTest::newRow("long path") << QSize(1000, 600) << path << true;
    QTest::newRow("short text") << QSize(1000, 600)
                                << "bsus -1\nSusceptibility fields must be > 0 T!" << true;
    // This is the only row expected to scroll, so its "whole" value is false.
    QTest::newRow("taller than the window") << QSize(700, 500) << tall.join('\n') << false;
    // An invalid QSize leaves the box without a parent, so the screen's available area becomes the
    // limit instead.
    QTest::newRow("no window") << QSize() << item << true;
  }

  void text_box_stays_inside_its_window() {
    QFETCH(QSize, window);
    QFETCH(QString, text);
    QFETCH(bool, whole);
    QWidget top;
    // The top-level window is shown only for rows that have a window; otherwise it stays hidden
    // and unused.
    if (window.isValid()) {
      top.resize(window);
      top.move(40, 40);  // clear of the screen's edges, which would hold a box in place
      top.show();
      QVERIFY(QTest::qWaitForWindowExposed(&top));
    }
    QRect box_frame, room;
    QSizeF shown;
    QSize pane;
    // scroll starts at -1 so that it counts as "no scrolling" unless the callback overwrites it.
    int scroll = -1;
    // kept stays false unless the callback ran and found the text unchanged, so checking it also
    // proves that a TextBox was shown.
    bool kept = false;
    on_next_box<TextBox>([&](TextBox* box) {
      box_frame = box->frameGeometry();
      // The box must fit inside the window's frame, or inside the screen's available area when
      // there is no window.
      room = window.isValid() ? top.frameGeometry() : box->screen()->availableGeometry();
      shown = box->view()->document()->size();
      pane = box->view()->viewport()->size();
      scroll = box->view()->verticalScrollBar()->maximum();
      // The text must come through unchanged both in the view and in the box's own text.
      kept = box->view()->toPlainText() == text && box->text() == text;
    });
    Prompts().warning(window.isValid() ? &top : nullptr, "The run failed", text);
    QVERIFY(kept);
    const auto shown_rect = [](const QRect& r) {
      return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QVERIFY2(room.contains(box_frame),
             qPrintable("box " + shown_rect(box_frame) + " in " + shown_rect(room)));
    // The document is never wider than the viewport, so every line wraps instead of needing a
    // horizontal scroll.
    QVERIFY(shown.width() <= pane.width());
    // The text fits in height exactly when the row expects it to, and the scroll range is positive
    // exactly when it does not.
    QCOMPARE(shown.height() <= pane.height(), whole);
    QCOMPARE(scroll > 0, !whole);
  }

  void real_question_boxes() {
    // The boxes the tests otherwise script, shown once for real.
    struct Case {
      std::function<void()> ask;
      QString title, text;
      QMessageBox::StandardButtons buttons;
      QMessageBox::StandardButton default_button;
    };
    // Prompts is used unscripted here, so the real boxes are built and their contents captured by
    // on_next_box.
    Prompts real;
    // abort_answer starts true, so that reading false at the end shows that ask_to_abort really
    // returned false.
    bool abort_answer = true;
    QMessageBox::StandardButton save_answer = QMessageBox::NoButton;
    const Case cases[] = {
        {[&] { abort_answer = real.ask_to_abort(nullptr); }, "Abort ZAN?",
         "ZAN is running, do you wish to abort?", QMessageBox::Yes | QMessageBox::No,
         QMessageBox::No},
        {[&] { save_answer = real.ask_to_save(nullptr); }, "Save input?",
         "Input has been modified.\nDo you wish to save?",
         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save},
        {[&] { real.ask_copy_res_to_exp(nullptr); }, "Copy .res to .exp?",
         "Copy .res files to .exp files?\n\nThis will overwrite existing .exp files and cannot "
         "be undone.",
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
    };
    for (const Case& c : cases) {
      QString title, text;
      QMessageBox::StandardButtons buttons;
      // Reset for each case, so that a box missing a default button cannot pass on the previous
      // case's value.
      QMessageBox::StandardButton def = QMessageBox::NoButton;
      on_next_box([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        buttons = box->standardButtons();
        // Maps the default push button back to its standard button so it can be compared with the
        // expected value.
        def = box->standardButton(box->defaultButton());
      });
      c.ask();
      QCOMPARE(title, c.title);
      QCOMPARE(text, c.text);
      QCOMPARE(buttons, c.buttons);
      QCOMPARE(def, c.default_button);
    }
    // The checks expect the box to be dismissed without Yes, Save or Discard.
    QVERIFY(!abort_answer);
    QVERIFY(save_answer != QMessageBox::Save && save_answer != QMessageBox::Discard);
  }
};

// QTEST_MAIN creates the application and runs every private slot. The included .moc file supplies
// the meta-object code for the Q_OBJECT class, which is defined in this source file.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
