// What the command-layer tests share: a private socket folder for each test program, a scripted
// field-dictionary server, and a real brimapp on a temporary database.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TDdeClientConv.h"
#include "brimlode_commands.h"
#include "dde_server.h"

namespace testing_support {

// Sockets go to a temporary folder; programs the tests start inherit it.
class SocketFolderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/brimlode-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};
inline SocketFolderEnvironment* const socketFolder = static_cast<SocketFolderEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new SocketFolderEnvironment));

// A server for "BRIMLODE", "DATA" that answers every command with `answer`, listening and run on a
// thread of its own until destroyed. Declare it after the state `answer` reads, so that it stops first.
class ServerOnThread {
 public:
  using Answer = std::function<std::optional<std::string>(const std::string& item)>;

  explicit ServerOnThread(Answer answer) {
    server_ = std::make_unique<dde::DdeServer>(
        commands::kService, commands::kTopic,
        [answer = std::move(answer)](dde::ConversationId, const std::string& item) { return answer(item); }, nullptr);
    std::string error;
    EXPECT_TRUE(server_->Listen(&error)) << error;
    thread_ = std::thread([this] { server_->Run(); });
  }
  ~ServerOnThread() {
    server_->Stop();
    thread_.join();
  }
  ServerOnThread(const ServerOnThread&) = delete;
  ServerOnThread& operator=(const ServerOnThread&) = delete;

 private:
  std::unique_ptr<dde::DdeServer> server_;
  std::thread thread_;
};

// Serves "BRIMLODE", "DATA" with a field dictionary given as rows of name, length and type, and
// logs every command it receives.
class FakeDictionaryServer {
 public:
  using Row = std::array<std::string, 3>;  // FIELD_NAME, FIELD_LEN, FIELD_TYPE

  explicit FakeDictionaryServer(std::vector<Row> rows) : rows_(std::move(rows)) {}

  std::atomic<bool> openAnswers{true};  // false: the open is answered with nothing
  std::atomic<int> skipsBeforeLoss{-1};    // >= 0: the move after that many skips is answered with nothing

  std::vector<std::string> Log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  std::optional<std::string> Answer(const std::string& item) {
    std::lock_guard lock(mutex_);
    log_.push_back(item);
    if (item == commands::kOpenContudef) return openAnswers ? std::optional<std::string>("1") : std::nullopt;
    if (item == commands::MoveTop("1")) {
      position_ = 0;
      return rows_.empty() ? "3" : "1";
    }
    if (item == commands::MoveSkip("1")) {
      if (skipsBeforeLoss >= 0 && skips_++ == skipsBeforeLoss) return std::nullopt;
      return ++position_ >= rows_.size() ? "3" : "1";
    }
    const char* fields[] = {"FIELD_NAME", "FIELD_LEN", "FIELD_TYPE"};
    for (int f = 0; f < 3; ++f)
      if (item == commands::Read("1", fields[f])) return position_ < rows_.size() ? rows_[position_][f] : "";
    if (item == commands::Close("1")) return "1";
    return std::nullopt;
  }

  std::vector<Row> rows_;
  size_t position_ = 0;
  int skips_ = 0;
  std::mutex mutex_;
  std::vector<std::string> log_;
  ServerOnThread server_{[this](const std::string& item) { return Answer(item); }};
};

// The real stand-in server, on a database in a temporary folder.
class Brimapp {
 public:
  static std::string Program() { return std::string(KIT_DIR) + "/bin/brimapp"; }
  static bool Built() { return access(Program().c_str(), X_OK) == 0; }

  // Starts brimapp on a new database, filled with `sample` sample contacts when above 0, and
  // waits until it serves.
  explicit Brimapp(int sample = 0) {
    char pattern[] = "/tmp/brimapp-db-XXXXXX";
    folder_ = mkdtemp(pattern);
    db_ = folder_ + "/contacts.db";
    Start(sample);
  }
  ~Brimapp() {
    Continue();
    Kill(SIGTERM);
    std::filesystem::remove_all(folder_);
  }

  void Start(int sample = 0) {
    std::vector<std::string> args = {Program(), "--db", db_};
    if (sample > 0) args.insert(args.end(), {"--sample", std::to_string(sample)});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      execv(argv[0], argv.data());
      _exit(127);
    }
    dde::TDdeClientConv probe;
    probe.ServiceApplication = "/nonexistent/program";  // never start a second one
    probe.SetLink(commands::kService, commands::kTopic);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!probe.OpenLink() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(probe.IsOpen()) << "brimapp did not start serving";
  }

  // Ends the server (SIGKILL: it dies on the spot) and waits for it.
  void Kill(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // Freezes the server so that it never answers, and lets it go on. A stop signal takes effect
  // a moment after it is sent; Stop returns once the process has stopped, so a request sent
  // after it can never be answered.
  void Stop() {
    if (pid_ <= 0 || kill(pid_, SIGSTOP) != 0) return;
    int status = 0;
    while (waitpid(pid_, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
  }
  void Continue() {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }

  const std::string& Database() const { return db_; }

 private:
  std::string folder_, db_;
  pid_t pid_ = -1;
};

}  // namespace testing_support
