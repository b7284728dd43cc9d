// For tests of windows: the one QApplication of a test program, created on first use on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise.
#pragma once

#include <QApplication>
#include <QByteArray>

namespace platform {

inline QApplication& TestApplication() {
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "windows-test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace platform
