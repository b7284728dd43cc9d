// For tests of windows: reading a file whole, a hook that acts on every event of one kind reaching
// an object (to stop a server while a run repaints its progress window, for one), a click posted
// as the window system queues one, a limit on the size of written files that makes a write stop
// short, as a full disk would, and a scratch kit folder for a program's tests.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <cstdlib>
#include <vector>
#include <utility>
#include <optional>

#include "test_application.h"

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

// Posts a left click at the middle of a widget, as the window system queues one: the widget gets
// it when the events are next processed.
inline void PostClick(QWidget* widget) {
  const QPointF at = QRectF(widget->rect()).center();
  const QPointF global = widget->mapToGlobal(at);
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                      Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                      Qt::NoButton, Qt::NoModifier));
}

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

// A kit in a scratch folder of the test program's own: root_ is <temp>/<program>_test_<pid>/kit/ and
// bin_ its bin/, both empty at the start. The test ends back in the folder it started in, with the
// scratch folder gone.
// Puts the named environment variables back as they were when it was made, when it goes.
class SavedEnvironment {
 public:
  SavedEnvironment(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~SavedEnvironment() {
    for (const auto& [name, value] : saved_) value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  SavedEnvironment(const SavedEnvironment&) = delete;
  SavedEnvironment& operator=(const SavedEnvironment&) = delete;

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class KitFolderFixture : public ::testing::Test {
 protected:
  explicit KitFolderFixture(std::string program) : program_(std::move(program)) {}

  void SetUp() override {
    TestApplication();
    previous_ = std::filesystem::current_path();
    base_ = std::filesystem::temp_directory_path() / (program_ + "_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(base_);
    root_ = (base_ / "kit").string() + "/";
    bin_ = root_ + "bin/";
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    environment_.reset();
    std::filesystem::remove_all(base_);
  }

  // Makes bin/ with copies of the built kit's `binFiles`, and the working folders: "Lib" links to
  // the built kit's Lib, any other is made empty, and "Help" gets a copy of its `helpFile`.
  void MakeKitFolders(const std::filesystem::path& builtKit, std::initializer_list<const char*> binFiles,
                      std::initializer_list<const char*> folders, const char* helpFile) {
    namespace fs = std::filesystem;
    fs::create_directories(bin_);
    for (const char* file : binFiles) fs::copy_file(builtKit / "bin" / file, bin_ + file);
    for (const std::string folder : folders) {
      if (folder == "Lib")
        fs::create_directory_symlink(builtKit / "Lib", root_ + "Lib");
      else
        fs::create_directories(root_ + folder);
      if (folder == "Help") fs::copy_file(builtKit / "Help" / helpFile, root_ + "Help/" + helpFile);
    }
  }

  // A program of the kit that finds no contact manager running and no contact database: bin/
  // holds the built kit's brimapp and comes first on PATH, HOME and the socket folder are fresh
  // folders of the scratch folder, BRIMLODE_DB is unset (all put back at TearDown). Returns where
  // brimapp would make its database.
  std::string WithoutContactManager(const std::filesystem::path& builtKit) {
    namespace fs = std::filesystem;
    environment_ = std::make_unique<SavedEnvironment>(
        std::initializer_list<const char*>{"HOME", "PATH", "XDG_RUNTIME_DIR", "BRIMLODE_DB"});
    fs::copy_file(builtKit / "bin" / "brimapp", bin_ + "brimapp");
    const std::string home = (base_ / "home").string();
    fs::create_directories(home);
    fs::create_directories(base_ / "run");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (base_ / "run").c_str(), 1);
    setenv("PATH", (bin_ + ":" + std::getenv("PATH")).c_str(), 1);
    unsetenv("BRIMLODE_DB");
    return home + "/.local/share/brimlode/contacts.db";
  }

  std::filesystem::path base_, previous_;
  std::string root_, bin_;

 private:
  std::string program_;
  std::unique_ptr<SavedEnvironment> environment_;
};

}  // namespace platform
