// The wire both ends of a conversation share: where a service's socket lives, and the framing.
//
// A request is a 4-byte little-endian length and the item's bytes. An answer is one byte (0: no
// answer, 1: a text), a 4-byte little-endian length and the text's bytes. Items and answers over
// kMaxMessage bytes are refused.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace dde::transport {

inline constexpr size_t kMaxMessage = size_t{1} << 20;
inline constexpr size_t kRequestHeader = 4;
inline constexpr size_t kAnswerHeader = 5;
inline constexpr uint8_t kAnswerNothing = 0;
inline constexpr uint8_t kAnswerText = 1;

// How long a receiving end polls without blocking before it sleeps in the kernel. A blocked
// reader wakes tens of microseconds after the writer, which would dominate each round trip.
inline constexpr std::chrono::microseconds kSpin{60};

// Decides, before each wait, whether a receiving end polls for up to kSpin first. Polling pays
// only while a processor is free to run the other end at the same time: with more runnable
// threads than processors, a poller takes the processor the other end needs and every round
// trip waits for the scheduler. So an end polls only while the machine had no more runnable
// threads than processors at the last look (taken at most every 10 ms), and stops polling until
// the next look after several polls in a row saw nothing arrive.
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

// Turns polling off (every wait sleeps at once) or back on, for the whole process.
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

// The user id of the process at the other end of a connected Unix socket; -1 when unknown.
long PeerUid(int fd);

}  // namespace dde::transport
