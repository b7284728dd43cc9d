// Shared by the library benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Loads a library's tables once per benchmark program (a failed load ends the program).
template <int (*Load)(const char*)>
void LoadTablesOnce(const char* folder) {
  static const bool loaded = [folder] {
    const int rc = Load(folder);
    if (rc != 0) std::fprintf(stderr, "tables in %s did not load: %d\n", folder, rc), std::exit(1);
    return true;
  }();
  (void)loaded;
}

// Runs a text export over the inputs in turn, into an output buffer of OutSize bytes.
template <int (*F)(const char*, char*), size_t OutSize, size_t N>
void RunOverInputs(benchmark::State& state, const char* const (&inputs)[N]) {
  char out[OutSize];
  size_t i = 0;
  for (auto _ : state) {
    F(inputs[i++ % N], out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// The peak resident memory of this process in KiB, and the reset of that high-water mark.
inline long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
inline void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Starts the kit's brimapp with the arguments; with `wait`, silences it and waits for its end.
inline pid_t SpawnBrimapp(const std::vector<std::string>& args, bool wait, const std::string& kitDir) {
  const std::string program = kitDir + "/bin/brimapp";
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (wait && std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (wait) waitpid(pid, nullptr, 0);
  return pid;
}

// Serves `db` with the kit's brimapp and waits (up to 5 s) for its socket under `runtimeDir`, the
// XDG_RUNTIME_DIR the server was given; a socket left by an earlier server is removed first.
inline pid_t ServeBrimapp(const std::string& db, const std::string& runtimeDir, const std::string& kitDir) {
  const std::string socket = runtimeDir + "/dde/BRIMLODE.DATA";
  std::filesystem::remove(socket);
  const pid_t pid = SpawnBrimapp({"--db", db}, false, kitDir);
  for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return pid;
}

// Ends a brimapp that ServeBrimapp started and waits for it; `pid` becomes 0.
inline void EndBrimapp(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = 0;
}
