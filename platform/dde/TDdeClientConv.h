// The client end of a conversation, as the programs use it: set the link (service, topic), open
// it, request one item at a time, close it. A request gives the server's text, or nothing.
//
// Nothing comes back when the link is not open, when the item or the answer is too large, when
// the server answers nothing, and when no answer comes within the time-out or the connection
// breaks; in the last two cases the link is closed, so a late answer can never be taken for the
// answer to a later request.
//
// A server that serves as many conversations as it may still accepts the connection, so the open
// succeeds; it sends a refusal instead of any answer and closes. The client learns it at its
// first request: nothing comes back, the link is closed, and LinkError() says why.
//
// Requests go through memory shared with the server when both ends can (see transport.h), else
// over the socket. While the answer is on its way the client polls for it as long as the server
// runs and polls have been catching, and sleeps on the socket otherwise (transport::Poller). The
// clock is read only when the answer is not there at once.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "transport.h"

namespace dde {

class TDdeClientConv {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{10000};
  static constexpr std::chrono::milliseconds kDefaultStartWait{5000};

  TDdeClientConv() = default;
  ~TDdeClientConv();
  TDdeClientConv(const TDdeClientConv&) = delete;
  TDdeClientConv& operator=(const TDdeClientConv&) = delete;

  // Closes the link if it is open and keeps service and topic. Always succeeds.
  bool SetLink(const std::string& service, const std::string& topic);
  // Connects to the server of the service and topic. Fails at once when the link is already open
  // or service and topic are both empty. When no server answers, starts a program once, detached
  // and without a terminal, waits for its socket and connects once more: ServiceApplication when
  // it is set, otherwise the command line "<service> <topic>". A program name without '/' is
  // looked up in the running executable's folder, then on PATH. A started program that ends
  // before its socket answers fails the open at once. True when connected; otherwise
  // OpenError() says why when the reason is known.
  bool OpenLink();
  // Why the last open failed: the program that could not be found or started, or what a
  // started program wrote to its error output before it ended. Empty after a successful open.
  const std::string& OpenError() const { return openError_; }
  // Why the server ended the conversation when it said so: its refusal of a connection beyond
  // the conversations it serves. Empty otherwise; cleared by OpenLink.
  const std::string& LinkError() const { return linkError_; }
  // True when the last open found a program to start and it could not be started, ended at once
  // or did not open its socket in time: the cases worth telling a user beyond "not running".
  bool StartedProgramFailed() const { return startedProgramFailed_; }
  // Sends one item and waits for its answer (see above for when nothing comes back).
  std::optional<std::string> RequestData(const std::string& item);
  // Ends the conversation; nothing happens when it is not open.
  void CloseLink();

  bool IsOpen() const { return fd_ >= 0; }
  // Whether requests go through memory shared with the server rather than the socket.
  bool SharesMemory() const { return region_ != nullptr; }
  const std::string& DdeService() const { return service_; }
  const std::string& DdeTopic() const { return topic_; }

  // The program to start when no server answers the open.
  std::string ServiceApplication;
  // How long a request waits for its answer.
  std::chrono::milliseconds RequestTimeout = kDefaultTimeout;
  // How long an open waits for the socket of a program it started.
  std::chrono::milliseconds StartWait = kDefaultStartWait;

 private:
  bool Connect();
  bool StartServerProgram(int& processFd, int& errorsFd);
  bool WaitForStartedServer(int processFd, int errorsFd);
  bool ReceiveAnswer(std::chrono::steady_clock::time_point deadline, std::optional<std::string>& answer);
  void OfferSharedRegion();
  bool RequestShared(const std::string& item, std::optional<std::string>& answer);
  bool RequestOverSocket(const std::string& item, std::optional<std::string>& answer);
  void TakeRefusal();

  std::string service_, topic_;
  int fd_ = -1;
  // The region requests and answers go through, when the server shares one; nullptr: the socket.
  transport::SharedRegion* region_ = nullptr;
  uint32_t sequence_ = 0;
  bool answered_ = false;  // the server has answered a request of this conversation
  std::string openError_, linkError_;
  bool startedProgramFailed_ = false;
  transport::Spinner spinner_;  // the socket's waits
  transport::Poller poller_;    // the shared region's waits
  std::string sendBuffer_, receiveBuffer_;
};

}  // namespace dde
