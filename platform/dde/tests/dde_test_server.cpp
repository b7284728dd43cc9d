// A small server the conversation tests run as a separate process: it serves the service
// "dde_test_server" on the topic given as its argument (default "DATA"), answers "ping" with
// "pong", "nothing" with no answer, "exit" by dying without an answer, "hang" not for a minute,
// and echoes anything else.
// It ends by itself after a minute, so a failed test never leaves it behind.
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "dde_server.h"

namespace {
dde::DdeServer* running = nullptr;
void OnAlarm(int) {
  if (running) running->Stop();
}
}  // namespace

int main(int argc, char** argv) {
  const std::string topic = argc > 1 ? argv[1] : "DATA";
  dde::DdeServer server(
      "dde_test_server", topic,
      [](dde::ConversationId, const std::string& item) -> std::optional<std::string> {
        if (item == "ping") return "pong";
        if (item == "nothing") return std::nullopt;
        if (item == "exit") _exit(3);
        if (item == "hang") {
          sleep(60);
          return "late";
        }
        return item;
      },
      nullptr);
  std::string error;
  if (!server.Listen(&error)) {
    std::fprintf(stderr, "dde_test_server: %s\n", error.c_str());
    return 1;
  }
  running = &server;
  std::signal(SIGALRM, OnAlarm);
  alarm(60);
  server.Run();
  return 0;
}
