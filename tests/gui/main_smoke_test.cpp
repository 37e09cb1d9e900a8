// Runs the application's real start-up (splash, window, event loop) and closes
// the window from a timer: the splash must be gone and the window shown.
#include <QApplication>
#include <QSettings>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app_main.h"
#include "mainwindow.h"

namespace {

QTemporaryDir* settings_dir = nullptr;

void check_and_quit() {
  MainWindow* window = nullptr;
  bool splash_visible = false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* m = qobject_cast<MainWindow*>(w)) window = m;
    if (qobject_cast<QSplashScreen*>(w) && w->isVisible()) splash_visible = true;
  }
  const bool ok = window && window->isVisible() && window->windowTitle() == "ZAN" &&
                  !splash_visible;
  std::printf("%s: window %s, splash %s\n", ok ? "PASS" : "FAIL",
              window && window->isVisible() ? "shown" : "missing",
              splash_visible ? "still shown" : "closed");
  std::fflush(stdout);
  if (!ok) QCoreApplication::exit(1);
  if (window) window->close();  // the last window: the event loop returns 0
}

// Runs when the application object has been made, before the window exists.
void arrange() {
  settings_dir = new QTemporaryDir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir->path());
  QTimer::singleShot(500, &check_and_quit);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(arrange)

int main(int argc, char** argv) {
  const int rc = zan_app_main(argc, argv);
  delete settings_dir;
  return rc;
}
