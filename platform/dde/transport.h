// The wire both ends of a conversation share: where a service's socket lives, and the framing.
//
// A request is a 4-byte little-endian length and the item's bytes. An answer is one byte (0: no
// answer, 1: a text), a 4-byte little-endian length and the text's bytes. Items and answers over
// kMaxMessage bytes are refused.
//
// Every conversation opens with a first message, sent as the client connects, in place of a
// first request's length. A client that can share memory with the server sends kSharedOffer,
// passing a shared region (below) with it: from then on the requests and answers go through the
// region, and the socket only carries wake-up calls (zero bytes) and tells each end that the
// other has gone. A client that keeps to the socket sends kSocketHello, alone and without a
// descriptor, and its requests follow. The server closes a connection whose first message, or a
// request it has begun, is not complete within a few seconds, and one that leaves an answer
// untaken for as long (DdeServer::kFrameLimit); one that is quiet between requests keeps its
// conversation.
//
// A server that will not serve a connection (it serves as many conversations as it may) sends
// it a refusal before anything else and closes it: kAnswerRefused, a 4-byte length and a text
// saying why, at most kMaxRefusal bytes. A served conversation never sees this frame.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace dde::transport {

inline constexpr size_t kMaxMessage = size_t{1} << 20;
inline constexpr size_t kRequestHeader = 4;
inline constexpr size_t kAnswerHeader = 5;
inline constexpr uint8_t kAnswerNothing = 0;
inline constexpr uint8_t kAnswerText = 1;
inline constexpr uint8_t kAnswerRefused = 2;
inline constexpr size_t kMaxRefusal = 1024;

// How long a receiving end polls without blocking before it sleeps in the kernel (a shared-memory
// wait polls longer while the other end runs). A blocked reader wakes tens of
// microseconds after the writer, which would dominate each round trip.
inline constexpr std::chrono::microseconds kSpin{60};

// Decides, before each wait on the socket (conversations that do not share memory), whether the
// receiving end polls for up to kSpin first. Polling pays only while a processor is free to run
// the other end at the same time: with more runnable threads than processors, a poller takes the
// processor the other end needs and every round trip waits for the scheduler. So an end polls
// only while the machine had no more runnable threads than processors at the last look (taken at
// most every 10 ms), and stops polling until the next look after several polls in a row saw
// nothing arrive.
class Spinner {
 public:
  using Clock = std::chrono::steady_clock;
  // How long to poll now; zero: sleep at once.
  Clock::duration Budget();
  // Whether the awaited bytes came while polling (false: the end had to sleep).
  void Caught(bool caught);

 private:
  Clock::time_point nextLook_{};
  bool machineFree_ = true;
  int misses_ = 0;
};

// Turns polling off (every wait sleeps at once) or back on, for the whole process, for both
// kinds of conversation.
void SetSpinning(bool on);

// The folder holding the sockets: $XDG_RUNTIME_DIR/dde, or /tmp/dde-<uid> when that is unset.
std::string SocketFolder();

// Creates the socket folder with mode 0700 when missing, and accepts it only when it is a real
// folder owned by this user that no one else may enter. False with a reason otherwise.
bool EnsureSocketFolder(std::string* error);

// A service or topic becomes part of a file name: it must be non-empty, and hold no '/', no NUL
// and not be "." or "..".
bool ValidName(const std::string& name);

inline void PutLength(char* p, uint32_t n) {
  p[0] = static_cast<char>(n & 0xFF);
  p[1] = static_cast<char>((n >> 8) & 0xFF);
  p[2] = static_cast<char>((n >> 16) & 0xFF);
  p[3] = static_cast<char>((n >> 24) & 0xFF);
}

inline uint32_t GetLength(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return uint32_t{u[0]} | (uint32_t{u[1]} << 8) | (uint32_t{u[2]} << 16) | (uint32_t{u[3]} << 24);
}

// Lengths no request can have: the first message of a conversation, announcing a shared region
// passed with it, or a conversation over the socket alone.
inline constexpr uint32_t kSharedOffer = 0xFFFFFFFEu;
inline constexpr uint32_t kSocketHello = 0xFFFFFFFDu;

// The memory both ends of a conversation share: one request and one answer, each with its own
// sequence number (the request's number n is answered by setting the answer's to n). An end
// that sleeps in the kernel sets its waiting flag first, so the other end makes the wake-up call
// only then. The flag is also the other end's running mark: while an end waits for the other,
// the other is running (working on what this end awaits) exactly when its flag is clear. Each
// end also marks the processor it last began to work on (its number plus one; 0: unknown), so
// that the other end can tell when the two share one processor. Each flag and mark sits on the
// line the other end reads anyway, and changes only when its end sleeps or moves, so they cost
// a round trip nothing.
// A request or answer that fits in the rest of its sequence number's line travels there, so that
// the other end finds it in the line it has just fetched; a longer one in its own area.
// Neither end trusts what the other wrote: each length is read once and checked before use, and
// the flags and marks only decide how long to poll and whether to call.
struct SharedRegion {
  alignas(64) uint32_t requestSeq;
  uint32_t serverWaiting;
  uint32_t requestLength;
  uint32_t serverCpu;
  char requestInLine[48];
  alignas(64) uint32_t answerSeq;
  uint32_t clientWaiting;
  uint32_t answerKind;
  uint32_t answerLength;
  uint32_t clientCpu;
  char answerInLine[44];
  alignas(64) char request[kMaxMessage];
  char answer[kMaxMessage];

  // Where a request or answer of `length` bytes lies.
  char* Request(uint32_t length) { return length <= sizeof requestInLine ? requestInLine : request; }
  char* Answer(uint32_t length) { return length <= sizeof answerInLine ? answerInLine : answer; }
};
// Both ends map exactly this size.
static_assert(sizeof(SharedRegion) == 128 + 2 * kMaxMessage);

// Turns the shared region off (every new conversation uses the socket alone) or back on, for
// the whole process.
void SetSharingMemory(bool on);
bool SharingMemory();

// A new region in a sealed memory file that cannot change size; -1 when the system offers none.
int CreateSharedRegion();
// Maps the region of fd after checking its size and seals, so the other end can never shrink it
// under this one; nullptr when fd holds no such region.
SharedRegion* MapSharedRegion(int fd);
void UnmapSharedRegion(SharedRegion* region);
// Sends kSharedOffer with regionFd over the connected socket; false when it did not go out whole.
bool SendSharedOffer(int socketFd, int regionFd);
// Sends kSocketHello over the connected socket; false when it did not go out whole.
bool SendSocketHello(int socketFd);

inline uint32_t Load(const uint32_t& word) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).load(std::memory_order_acquire);
}
inline void StoreRelaxed(uint32_t& word, uint32_t value) {
  std::atomic_ref<uint32_t>(word).store(value, std::memory_order_relaxed);
}

// Publishes a sequence number and, when the other end sleeps on it, wakes it through the socket.
void Post(uint32_t& seq, uint32_t value, uint32_t& waiting, int socketFd);

// The words of the region one end waits with: the other end's sequence number, waiting flag and
// processor mark, and this end's waiting flag and processor mark.
struct WaitWords {
  const uint32_t& seq;
  const uint32_t& peerWaiting;
  uint32_t& waiting;
  const uint32_t& peerCpu;
  uint32_t& cpu;
};

// kForeign: the socket holds bytes that are no wake-up call (left unread for the caller).
enum class WaitResult { kArrived, kTimedOut, kLost, kStopped, kForeign };
// Decides whether an end of a shared-memory conversation polls before it sleeps, from what the
// other end is doing and what earlier polls caught. Polling pays only while both ends get a
// processor at the same time.
// - The other end sleeps in the kernel: this end's wake-up call has just gone to it, and on a
//   busy machine the woken end runs on this end's processor once this end sleeps. So this end
//   sleeps at once, except for one wait in kProbeEvery, which polls: on a machine with free
//   processors the woken end runs on another one, answers within the poll, and both ends are
//   back to polling.
// - Otherwise it polls; after several polls in a row that caught nothing (on a machine with more
//   runnable threads than processors the other end is often not running, and a poller only takes
//   the processor it needs) it sleeps at once for a number of waits, longer each time the next
//   poll misses again, until a poll catches.
// It also keeps this end's processor mark (see SharedRegion).
class Poller {
 public:
  // Whether to poll in this wait; counts the waits of a rest.
  bool ShouldPoll(bool peerAsleep);
  // Whether the awaited change came while polling.
  void Caught(bool caught);
  // With false, this end never polls (see Turns).
  void Allow(bool allowed) { allowed_ = allowed; }
  // Called by a wait just before it sleeps.
  void OnSleep(std::function<void()> action) { onSleep_ = std::move(action); }
  void Sleeping() {
    if (onSleep_) onSleep_();
  }
  // Marks in `cpu` the processor this end runs on, when it changed; returns the mark.
  uint32_t MarkProcessor(uint32_t& cpu);
  // With true, this end moves to another processor when it finds the other end waiting for its
  // own (see WaitForChange). Only one end of a conversation should, or both could move together.
  void MoveAway(bool on) { movesAway_ = on; }
  // Whether this end should move now: it may, and it has not moved in the last kMoveEvery.
  bool ShouldMove(std::chrono::steady_clock::time_point now);

 private:
  static constexpr uint32_t kMissesBeforeRest = 4;
  static constexpr uint32_t kFirstRest = 8;
  static constexpr uint32_t kLongestRest = 256;
  static constexpr uint32_t kProbeEvery = 64;
  static constexpr std::chrono::milliseconds kMoveEvery{10};
  uint32_t misses_ = 0;
  uint32_t rest_ = 0;
  uint32_t restLength_ = kFirstRest;
  uint32_t asleepWaits_ = 0;
  uint32_t cpuMark_ = 0;
  bool allowed_ = true;
  bool movesAway_ = false;
  std::chrono::steady_clock::time_point nextMove_{};
  std::function<void()> onSleep_;
};

// Waits until w.seq differs from old. An answer already there is taken without reading the clock.
// Otherwise, when the poller says so (see above), this end polls: for up to kSpin whatever the
// other end does, and beyond that while the other end runs (the awaited change is then on its
// way), up to kSpinWhileRunning. While the other end's processor mark is this end's processor,
// the other end cannot run until this one lets it: the poll then yields the processor at each
// turn, and an end that moves away (Poller::MoveAway) moves to another processor, so that both
// work at once again. Then it sleeps on the socket in short slices (the other end's wake-up bytes
// end a sleep early and are read away), looking between them whether the socket has ended (the
// peer has gone: kLost), whether *stop is set (kStopped) and whether timeout has passed since the
// wait began (kTimedOut). With foreignEnds, a byte other than a wake-up call on the socket ends
// the wait (kForeign). When the change has come, this end's processor mark is brought up to date.
WaitResult WaitForChange(const WaitWords& w, uint32_t old, std::chrono::steady_clock::duration timeout,
                         int socketFd, const std::atomic<bool>* stop, Poller& poller, bool foreignEnds = false);

// How long an end polls at most while the other end runs. On a machine with more runnable threads
// than processors the other end is often waiting for its processor for a time slice of the
// scheduler (a few ms): a poll that lasts it out keeps both ends running side by side, where
// sleeping would bring the woken end onto the waker's processor.
inline constexpr std::chrono::milliseconds kSpinWhileRunning{5};

// Moves the calling thread off the processor it runs on, to one of the others it may run on, and
// lets it run anywhere it could before. False, and nothing changed, when it may run on no other.
bool MoveToAnotherProcessor();

// The user id of the process at the other end of a connected Unix socket; -1 when unknown.
long PeerUid(int fd);

}  // namespace dde::transport
