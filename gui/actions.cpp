// The main window's actions, menus and tool bars, and the two small slots that
// only the Tools menu reaches.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "mainwindow.h"
#include "prompts.h"

// Builds the main window's actions and lays the same action objects into the File, Operation and
// Tools menus and the matching tool bars, then shows the About text on request. createActions has
// to run before createMenus and createToolBars, because those two add the pointers it fills. Each
// action is connected to its slot once, so a menu entry and its tool bar button always trigger the
// same slot. The recent-file actions start hidden and all lead to openRecentFile.
void MainWindow::createActions() {
  // The helper makes the window each action's parent, so Qt deletes the actions with the window;
  // an empty key sequence, as for Copy .res, Preferences and About, leaves an action without a
  // shortcut.
  auto make = [this](const QString& text, const QKeySequence& shortcut) {
    auto* action = new QAction(text, this);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    return action;
  };

  newAct = make(tr("&New"), QKeySequence::New);
  connect(newAct, &QAction::triggered, this, &MainWindow::newFile);
  openAct = make(tr("&Open"), QKeySequence::Open);
  connect(openAct, &QAction::triggered, this, &MainWindow::openFile);
  saveAct = make(tr("&Save"), QKeySequence::Save);
  connect(saveAct, &QAction::triggered, this, &MainWindow::saveFile);
  // Shortcuts written as text go through tr, so a translation can change the key as well as the
  // label.
  saveAsAct = make(tr("Save &as"), QKeySequence(tr("Ctrl+Shift+S")));
  connect(saveAsAct, &QAction::triggered, this, &MainWindow::saveAsFile);
  // Every recent-file entry is made in advance and hidden; all of them share one slot, so the
  // triggered signal alone does not say which entry was chosen.
  for (QAction*& recent : recentFileActs) {
    recent = new QAction(this);
    recent->setVisible(false);
    connect(recent, &QAction::triggered, this, &MainWindow::openRecentFile);
  }
  exitAct = make(tr("E&xit"), QKeySequence(tr("Ctrl+Q")));
  connect(exitAct, &QAction::triggered, this, &QWidget::close);
  startAct = make(tr("&Start"), QKeySequence(tr("F5")));
  connect(startAct, &QAction::triggered, this, &MainWindow::start_task);
  stopAct = make(tr("S&top"), QKeySequence(tr("Esc")));
  connect(stopAct, &QAction::triggered, this, &MainWindow::stop_requested);
  savePlotsAct = make(tr("Save &plots"), QKeySequence(tr("Ctrl+P")));
  connect(savePlotsAct, &QAction::triggered, this, &MainWindow::save_pdfs);
  saveReportAct = make(tr("Save &report"), QKeySequence(tr("Ctrl+R")));
  connect(saveReportAct, &QAction::triggered, this, &MainWindow::report_start);
  copyResAct = make(tr("&Copy .res to .exp"), QKeySequence());
  connect(copyResAct, &QAction::triggered, this, &MainWindow::copy_res_to_exp);
  checkUpdatesAct = make(tr("Check for &updates"), QKeySequence(tr("Ctrl+U")));
  connect(checkUpdatesAct, &QAction::triggered, this, &MainWindow::check_for_updates);
  prefsAct = make(tr("Preferences"), QKeySequence());
  connect(prefsAct, &QAction::triggered, this, &MainWindow::open_settings);
  aboutAct = make(tr("About ZAN"), QKeySequence());
  connect(aboutAct, &QAction::triggered, this, &MainWindow::open_about);
}

void MainWindow::createMenus() {
  fileMenu = menuBar()->addMenu(tr("&File"));
  fileMenu->addAction(newAct);
  fileMenu->addAction(openAct);
  fileMenu->addAction(saveAct);
  fileMenu->addAction(saveAsAct);
  // This separator is kept in separatorAct, while the one before Exit is not stored.
  separatorAct = fileMenu->addSeparator();
  for (QAction* recent : recentFileActs) fileMenu->addAction(recent);
  fileMenu->addSeparator();
  fileMenu->addAction(exitAct);

  operationMenu = menuBar()->addMenu(tr("&Operation"));
  operationMenu->addAction(startAct);
  operationMenu->addAction(stopAct);

  toolsMenu = menuBar()->addMenu(tr("&Tools"));
  // The Tools menu and the Tools tool bar list the same six actions in the same order, so a new
  // tool must go into both lists.
  for (QAction* action :
       {savePlotsAct, saveReportAct, copyResAct, checkUpdatesAct, prefsAct, aboutAct})
    toolsMenu->addAction(action);
}

void MainWindow::createToolBars() {
  fileToolBar = addToolBar(tr("&File"));
  for (QAction* action : {newAct, openAct, saveAct, saveAsAct}) fileToolBar->addAction(action);
  operationToolBar = addToolBar(tr("&Operation"));
  operationToolBar->addAction(startAct);
  operationToolBar->addAction(stopAct);
  toolsToolBar = addToolBar(tr("&Tools"));
  for (QAction* action :
       {savePlotsAct, saveReportAct, copyResAct, checkUpdatesAct, prefsAct, aboutAct})
    toolsToolBar->addAction(action);
}

void MainWindow::open_about() {
  // The version goes in through %1, so a translated sentence can put it where its grammar needs.
  prompts().about(
      tr("ZAN version %1").arg(version) +
      tr("\n\nEnergy levels, magnetic properties and EPR spectra of paramagnetic "
         "molecules and ions from model Hamiltonians.\n\nBuilt on Qt, QCustomPlot, "
         "LAPACK, BLIS and FFTW."));
}
