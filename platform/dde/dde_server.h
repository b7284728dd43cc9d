// The server end of a conversation: listens on the socket of one service and topic and answers
// each request through a handler.
//
// Every conversation has a thread of its own while it lasts, whether it goes through shared
// memory or the socket; the thread that runs Run() only accepts connections, reads their first
// message (which may offer a shared region), closes those that have not sent it within
// kFrameLimit, and ends the conversations whose threads have returned. So a slow request holds
// up its own conversation only (beyond the 2 ms at most that a request of a shared-memory
// conversation waits for a turn to work, see Turns). The handler may therefore be called
// concurrently for different conversations, never for the same one.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <deque>
#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dde {

using ConversationId = uint64_t;

class DdeServer {
 public:
  // The most conversations served at once, so that clients of one user cannot make the server
  // hold unbounded cursors, buffers and threads. A connection beyond them is sent kBusyText as a
  // refusal and closed; its client learns why at its first request (TDdeClientConv::LinkError).
  static constexpr size_t kMaxConversations = 16;
  static constexpr char kBusyText[] =
      "The contact manager serves at most 16 conversations at once. Close another program that uses it, then try "
      "again.";

  // Called for each request with `answer` empty (its capacity is kept from the conversation's
  // earlier requests); puts the answer's text there and returns true, or returns false for "no
  // answer". An answer over the size limit, and an exception, answer nothing. Called concurrently
  // for different conversations, never concurrently for one conversation.
  using Handler = std::function<bool(ConversationId, std::string_view item, std::string& answer)>;
  // The same as a function that gives the answer, or nothing for "no answer".
  using TextHandler = std::function<std::optional<std::string>(ConversationId, const std::string& item)>;
  // Called once when a conversation's connection ends (its cursors and locks end with it), after
  // its last handler call has returned; possibly while other conversations' handlers run.
  using Closed = std::function<void(ConversationId)>;
  // Called on a conversation's own thread once it has had no request for kIdleAfter since its
  // last answer, once a pause, never while a handler call for it runs: there the handler lets go
  // of what it holds only while requests follow each other (a read left open on the database).
  using Idle = std::function<void(ConversationId)>;
  static constexpr std::chrono::milliseconds kIdleAfter{5};

  DdeServer(std::string service, std::string topic, Handler handler, Closed closed);
  DdeServer(std::string service, std::string topic, TextHandler handler, Closed closed);
  ~DdeServer();
  DdeServer(const DdeServer&) = delete;
  DdeServer& operator=(const DdeServer&) = delete;

  // A connection counts against kMaxConversations from its accept, so one that sends nothing
  // would hold its place for ever. A connection that has not sent its first message whole
  // within kFrameLimit is closed, and so is a conversation over the socket that has begun a
  // request and not finished it, or left an answer untaken, for as long. A conversation quiet
  // between requests keeps its place: our clients send the first message as they connect.
  static constexpr std::chrono::milliseconds kFrameLimit{5000};

  // Sets what is called when a conversation pauses (see Idle); before Run().
  void SetIdle(Idle idle) { idle_ = std::move(idle); }
  // Sets the limit in place of kFrameLimit (tests use a short one); before Run().
  void SetFrameLimit(std::chrono::milliseconds limit) { frameLimit_ = limit; }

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
  struct Conversation;
  struct ConversationTable;
  void Accept();
  void Refuse(int fd);
  bool RefuseOne();
  void PauseAccepting();
  void ResumeAccepting();
  void Reap(bool all);
  int EndLateConnections();
  void Start(Conversation& c);
  int ReadFirst(Conversation& c);
  void Converse(Conversation& c);
  void ServeShared(Conversation& c);
  void ServeSocket(Conversation& c);
  bool SendAnswer(Conversation& c, bool text);
  bool Answer(Conversation& c, std::string_view item);
  void Paused(Conversation& c);

  // Turns to work: one for every two processors (at least one), since a conversation at work
  // keeps two busy, its server end and its client polling in turn. A request of a conversation
  // without a turn waits for one in order (kTurnWait at most), with both its ends asleep, so
  // that however many conversations are at work the pollers do not take the processors their
  // own other ends need.
  class Turns {
   public:
    Turns();
    // Waits for a turn in order of asking, at most `longest`; false when none came or stop was
    // set first.
    bool Acquire(const std::atomic<bool>& stop, std::chrono::steady_clock::duration longest);
    void Release();
    bool Waiting() const { return waiting_.load(std::memory_order_relaxed); }

   private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int free_;
    std::deque<uint64_t> queue_;
    uint64_t nextTicket_ = 0;
    std::atomic<bool> waiting_{false};
  };
  // How long a conversation works on its turn at most while others wait for one, and how many
  // requests it serves between two looks at the clock.
  static constexpr std::chrono::milliseconds kTurnSlice{200};
  // How long a request waits for a turn at most before it is served without one.
  static constexpr std::chrono::milliseconds kTurnWait{2};
  static constexpr uint32_t kTurnLookEvery = 64;

  std::string service_, topic_, path_;
  Turns turns_;
  Handler handler_;
  Closed closed_;
  Idle idle_;
  std::chrono::milliseconds frameLimit_ = kFrameLimit;
  int listenFd_ = -1, lockFd_ = -1, epollFd_ = -1, wakeFd_ = -1;
  // A descriptor kept in reserve: when the process has none left, it is given up for a moment to
  // accept and close a waiting connection, which would otherwise keep the listening socket ready.
  int spareFd_ = -1;
  bool acceptPaused_ = false;
  std::chrono::steady_clock::time_point pausedAt_{};
  std::atomic<bool> stopping_{false};
  ConversationId nextId_ = 1;
  std::unique_ptr<ConversationTable> conversations_;
};

// The socket of a service and topic: <socket folder>/<SERVICE>.<TOPIC>.
std::string SocketPath(const std::string& service, const std::string& topic);

}  // namespace dde
