// The application: splash screen, main window, event loop.
#pragma once

int zan_app_main(int argc, char** argv);
