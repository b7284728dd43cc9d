// For tests of windows: reading a file whole, a hook that acts on every event of one kind reaching
// an object (to stop a server while a run repaints its progress window, for one), and a limit on
// the size of written files that makes a write stop short, as a full disk would.
#pragma once

#include <signal.h>
#include <sys/resource.h>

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

// Runs `body` while no file can grow past `bytes`; a write beyond fails instead of raising a signal.
inline void WithFileSizeLimit(rlim_t bytes, const std::function<void()>& body) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  rlimit small = previous;
  small.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &small);
  body();
  ::setrlimit(RLIMIT_FSIZE, &previous);
}

}  // namespace platform
