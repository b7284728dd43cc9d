// brimapp: the stand-in contact manager's command server. Serves the contact database named by
// --db, $BRIMLODE_DB or ~/.local/share/brimlode/contacts.db on service "BRIMLODE", topic "DATA".
//
//   brimapp [--db PATH] [--sample N [--seed S]] [--fill-only] [DATA]
//
// --sample fills a new or empty database with N sample contacts; --fill-only exits after that.
// The topic DATA may follow, as a client that starts the server by service and topic names it.
// Started by a client (DDE_STARTED_BY_CLIENT=1 in the environment), the server opens only a
// contact database that exists: it creates no folder and no file, and otherwise ends at once
// saying where it looked and how to make one, which the client shows.
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command_interpreter.h"
#include "contact_database.h"
#include "dde_server.h"
#include "sample_data.h"

namespace {

dde::DdeServer* g_server = nullptr;

// Stops the server: what the conversations are doing with the database is cut short (a write
// under way is made whole or not at all), so the server ends soon whatever its clients ask.
void StopOnSignal(int) {
  brimlode::ContactDatabase::StopAll();
  if (g_server) g_server->Stop();
}

int Usage() {
  std::fprintf(stderr, "usage: brimapp [--db PATH] [--sample N [--seed S]] [--fill-only] [DATA]\n");
  return 2;
}

// Set by the conversation's client when it starts the server because none answered.
bool StartedByClient() {
  const char* started = std::getenv("DDE_STARTED_BY_CLIENT");
  return started != nullptr && std::strcmp(started, "1") == 0;
}

bool ParseCount(const char* text, long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= 0;
}

// ~/.local/share/brimlode/contacts.db, creating the folders it needs when `create`.
std::string DefaultDatabasePath(bool create) {
  const char* home = std::getenv("HOME");
  std::string folder = std::string(home && *home ? home : ".") + "/.local";
  for (const char* part : {"/share", "/brimlode"}) {
    if (create) ::mkdir(folder.c_str(), 0700);
    folder += part;
  }
  if (create) ::mkdir(folder.c_str(), 0700);
  return folder + "/contacts.db";
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  long long sample = -1;
  long long seed = 1990;
  bool fillOnly = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--db" && i + 1 < argc) {
      path = argv[++i];
    } else if (arg == "--sample" && i + 1 < argc) {
      if (!ParseCount(argv[++i], sample)) return Usage();
    } else if (arg == "--seed" && i + 1 < argc) {
      if (!ParseCount(argv[++i], seed)) return Usage();
    } else if (arg == "--fill-only") {
      fillOnly = true;
    } else if (brimlode::EqualsIgnoreCase(arg, "DATA")) {
      // the topic this server serves: nothing to choose
    } else {
      return Usage();
    }
  }
  const bool mayCreate = !StartedByClient();
  if (path.empty()) {
    const char* env = std::getenv("BRIMLODE_DB");
    path = env && *env ? env : DefaultDatabasePath(mayCreate);
  }

  std::string error;
  using Creation = brimlode::ContactDatabase::Creation;
  bool absent = false;
  auto db = brimlode::ContactDatabase::Open(path, &error, mayCreate ? Creation::kCreate : Creation::kExistingOnly,
                                            &absent);
  if (!db) {
    std::fprintf(stderr, "brimapp: %s\n", error.c_str());
    if (absent)
      std::fprintf(stderr,
                   "Make a contact database with \"brimapp --db %s --sample N\" (N sample contacts), "
                   "or name an existing one in BRIMLODE_DB.\n",
                   path.c_str());
    return 1;
  }
  if (sample >= 0) {
    const int64_t contacts = db->Count(*brimlode::FindTable("CONTACT1"));
    if (contacts < 0) return 1;  // what SQLite said is logged
    if (contacts != 0) {
      std::fprintf(stderr, "brimapp: %s already holds contacts; no sample contacts added.\n", path.c_str());
    } else {
      brimlode::SampleSummary summary;
      if (!brimlode::FillSampleData(*db, sample, static_cast<uint64_t>(seed), &summary, &error)) {
        std::fprintf(stderr, "brimapp: %s\n", error.c_str());
        return 1;
      }
      std::fprintf(stderr, "brimapp: %lld sample contacts written to %s, %lld of them second entries.\n",
                   static_cast<long long>(summary.contacts), path.c_str(),
                   static_cast<long long>(summary.duplicates));
    }
  }
  if (fillOnly) return 0;

  brimlode::CommandInterpreter interpreter(*db);
  dde::DdeServer server(
      "BRIMLODE", "DATA",
      [&interpreter](dde::ConversationId id, std::string_view item, std::string& answer) {
        return interpreter.Handle(id, item, answer);
      },
      [&interpreter](dde::ConversationId id) { interpreter.EndConversation(id); });
  // A conversation that waits (its program stopped, or showing a box) holds no read of the
  // database meanwhile, which would keep the log from starting over.
  server.SetIdle([&interpreter](dde::ConversationId id) { interpreter.Idle(id); });
  if (!server.Listen(&error)) {
    std::fprintf(stderr, "brimapp: %s\n", error.c_str());
    return 1;
  }
  g_server = &server;
  struct sigaction action {};
  action.sa_handler = StopOnSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  server.Run();
  g_server = nullptr;
  // Close the database (its journal files go with it) before the socket goes, so that whoever
  // sees the socket gone finds the server's files settled.
  db.reset();
  return 0;
}
