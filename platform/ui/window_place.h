// Placing top-level windows.
#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

// Moves a window so that it stands in the middle of the primary screen's free area. Called from
// a window's showEvent, so it holds each time the window is shown.
inline void CentreOnScreen(QWidget& window) {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window.move(screen->availableGeometry().center() - window.rect().center());
}

}  // namespace platform
