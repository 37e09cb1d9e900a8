// The PDF report and the export of the plots (not built yet: the actions are in
// place and do nothing).
#include "mainwindow.h"

void MainWindow::report_start() {}
void MainWindow::genReport() {}
void MainWindow::save_pdfs() {}
