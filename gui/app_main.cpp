/*
 * Shows the splash image, builds the main window while the splash stays painted, closes the splash
 * after about a second, then runs the event loop.
 */
#include "app_main.h"

#include <QApplication>
#include <QPixmap>
#include <QSplashScreen>
#include <QThread>

#include "mainwindow.h"

int zan_app_main(int argc, char** argv) {
  QApplication app(argc, argv);
  zan_register_resources();
  QPixmap pixmap(QStringLiteral(":/images/splash.png"));
  QSplashScreen splash(pixmap);
  splash.show();
  app.processEvents();
  MainWindow window;
  app.processEvents();
  // Takes microseconds, so 1000000 holds the splash for one second, during which the GUI thread
  // handles no events.
  QThread::usleep(1000000);
  splash.close();
  window.show();
  return app.exec();
}
