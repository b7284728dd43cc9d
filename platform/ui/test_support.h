// For tests of windows: reading a file whole, and a hook that acts on every event of one kind
// reaching an object (to stop a server while a run repaints its progress window, for one).
#pragma once

#include <QEvent>
#include <QObject>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace platform {

// The whole content of a file, read as bytes ("" when it cannot be read).
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Calls a function on every event of one kind that reaches an object it filters.
class EventHook : public QObject {
 public:
  EventHook(QEvent::Type type, std::function<void()> action) : type_(type), action_(std::move(action)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) action_();
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void()> action_;
};

}  // namespace platform
