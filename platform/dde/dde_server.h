// The server end of a conversation: listens on the socket of one service and topic and answers
// each request through a handler. One thread serves every conversation over the socket; a
// conversation through shared memory has a thread of its own while it lasts. Handler calls are
// taken one at a time, so they are never concurrent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace dde {

using ConversationId = uint64_t;

class DdeServer {
 public:
  // The most conversations served at once; a connection beyond them is closed at once, so that
  // clients of one user cannot make the server hold unbounded cursors and buffers.
  static constexpr size_t kMaxConversations = 16;

  // Called for each request; nothing answers "no answer". Never called concurrently.
  using Handler = std::function<std::optional<std::string>(ConversationId, const std::string& item)>;
  // Called once when a conversation's connection ends (its cursors and locks end with it).
  using Closed = std::function<void(ConversationId)>;

  DdeServer(std::string service, std::string topic, Handler handler, Closed closed);
  ~DdeServer();
  DdeServer(const DdeServer&) = delete;
  DdeServer& operator=(const DdeServer&) = delete;

  // Binds the socket. Refuses when another live server holds this service and topic, or when
  // the socket folder is not safe; the reason goes to *error.
  bool Listen(std::string* error);
  // Serves until Stop(): several conversations at once. Every open conversation is closed (and
  // reported to Closed) before Run returns.
  void Run();
  // Makes Run return soon. Safe from a signal handler or another thread, also before Run.
  void Stop();

  // The socket path, once listening.
  const std::string& Path() const { return path_; }

 private:
  struct Connection;
  struct Shared;
  void Accept();
  bool RefuseOne();
  void PauseAccepting();
  void ResumeAccepting();
  bool ReadFrom(Connection& c);
  bool TakeOffer(Connection& c, int regionFd);
  void ServeShared(Connection& c);
  void ReapShared();
  std::optional<std::string> Answer(ConversationId id, const std::string& item);
  bool ServeFrames(Connection& c);
  bool Flush(Connection& c);
  void Drop(int fd);

  std::string service_, topic_, path_;
  Handler handler_;
  Closed closed_;
  std::mutex serving_;  // held around every handler and closed call
  int listenFd_ = -1, lockFd_ = -1, epollFd_ = -1, wakeFd_ = -1;
  // A descriptor kept in reserve: when the process has none left, it is given up for a moment to
  // accept and close a waiting connection, which would otherwise keep the listening socket ready.
  int spareFd_ = -1;
  bool acceptPaused_ = false;
  std::chrono::steady_clock::time_point pausedAt_{};
  std::atomic<bool> stopping_{false};
  ConversationId nextId_ = 1;
  struct ConnectionTable;
  std::unique_ptr<ConnectionTable> connections_;
};

// The socket of a service and topic: <socket folder>/<SERVICE>.<TOPIC>.
std::string SocketPath(const std::string& service, const std::string& topic);

}  // namespace dde
