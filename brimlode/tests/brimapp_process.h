// brimapp as a process of its own, for the tests that speak to a real server: a socket folder of
// the test program's own, the server started with its error output in a file, and waits for its
// socket and its end.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TDdeClientConv.h"
#include "dde_server.h"
#include "test_database.h"

namespace brimlode::testing {

inline const std::string kBrimapp = std::string(KIT_DIR) + "/bin/brimapp";

// A socket folder of the test program's own; started programs inherit it.
class SocketFolderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1); }

 private:
  TempFolder folder_;
};
inline const auto* const socketFolder = ::testing::AddGlobalTestEnvironment(new SocketFolderEnvironment);

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether the server's socket appears in the socket folder within 10 s.
inline bool WaitForSocket() {
  const std::string path = dde::SocketPath("BRIMLODE", "DATA");
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Opens `conv` with the server of the socket folder; never starts a server behind the test's back.
inline void Connect(dde::TDdeClientConv& conv) {
  conv.SetLink("BRIMLODE", "DATA");
  conv.ServiceApplication = "/nonexistent/brimapp";
  ASSERT_TRUE(conv.OpenLink());
}

// One brimapp process with `args`, its error output in `log`, with at most maxFiles descriptors
// when that is given; told to stop (SIGTERM) when the object goes.
class Brimapp {
 public:
  Brimapp(std::vector<std::string> args, const std::string& log, rlim_t maxFiles = 0) {
    pid_ = fork();
    if (pid_ == 0) {
      FILE* err = std::freopen(log.c_str(), "w", stderr);
      (void)err;
      if (maxFiles > 0) {
        const rlimit limit{maxFiles, maxFiles};
        setrlimit(RLIMIT_NOFILE, &limit);
      }
      std::vector<char*> argv{const_cast<char*>(kBrimapp.c_str())};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(kBrimapp.c_str(), argv.data());
      _exit(127);
    }
  }
  ~Brimapp() { Stop(SIGTERM); }
  Brimapp(const Brimapp&) = delete;
  Brimapp& operator=(const Brimapp&) = delete;

  pid_t Pid() const { return pid_; }
  // Waits for the process to end by itself; its exit code.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // How the process ended ("exited with N", "killed by ..."), waiting up to `wait` for it to end;
  // "" while it runs.
  std::string Ended(std::chrono::milliseconds wait) {
    int status = 0;
    for (const auto giveUp = std::chrono::steady_clock::now() + wait; pid_ > 0;) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
        return "exited with " + std::to_string(WEXITSTATUS(status));
      }
      if (std::chrono::steady_clock::now() >= giveUp) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "ended before";
  }
  // Sends `signal` and waits for the process to end.
  void Stop(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace brimlode::testing
