#include "run_hold.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace common {
namespace {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// The widget an event goes to: the widget itself, or the window's widget for the events the
// window system hands to a window.
QWidget* WidgetOf(QObject* receiver) {
  if (receiver->isWidgetType()) return static_cast<QWidget*>(receiver);
  if (receiver->isWindowType())
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->windowHandle() == receiver) return top;
  return nullptr;
}

class InputDropper : public QObject {
 public:
  int depth = 0;
  // The modal window open when the hold began (the run may have been started from it).
  QPointer<QWidget> modalBefore;

  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (!IsUserInput(event->type())) return false;
    return !ForABoxOfTheRun(receiver);
  }

 private:
  // A box or dialog the run has opened is modal; its input, and that of its popups, goes through.
  bool ForABoxOfTheRun(QObject* receiver) const {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == modalBefore) return false;
    for (QWidget* widget = WidgetOf(receiver); widget != nullptr; widget = widget->parentWidget())
      if (widget == modal) return true;
    return false;
  }
};

InputDropper& Dropper() {
  static InputDropper* dropper = new InputDropper;  // lives as long as the program
  return *dropper;
}

}  // namespace

RunHold::RunHold() {
  InputDropper& dropper = Dropper();
  if (dropper.depth++ > 0 || QCoreApplication::instance() == nullptr) return;
  dropper.modalBefore = QApplication::activeModalWidget();
  QCoreApplication::instance()->installEventFilter(&dropper);
}

RunHold::~RunHold() {
  InputDropper& dropper = Dropper();
  const bool last = dropper.depth == 1 && QCoreApplication::instance() != nullptr;
  // Input still queued was made while the run held the windows: it goes now, not to the windows.
  if (last) QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (--dropper.depth > 0 || !last) return;
  QCoreApplication::instance()->removeEventFilter(&dropper);
  dropper.modalBefore = nullptr;
}

bool RunHold::Active() { return Dropper().depth > 0; }

void PaintPending() {
  // A window just shown is mapped and exposed by the display server later: its first paint, and
  // every later one, reaches the screen only when these events are processed.
  QCoreApplication::processEvents(RunHold::Active() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

}  // namespace common
