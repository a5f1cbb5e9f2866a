#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace forward {

// Where a frame stands on its way to the server.
enum class FrameState {
  None,         // not to be forwarded: received while forwarding was off
  Waiting,      // to go out, maybe after a pause
  InFlight,     // being sent right now
  Sent,         // the server took it (2xx)
  Refused,      // the server refused it (4xx but 429); never sent again
  Stale,        // still waiting 7 days after it was received: not sent
  Interrupted,  // a program ended while sending it: it may have arrived, so it is not sent again
};
const char* StateName(FrameState state);

struct FrameStatus {
  FrameState state = FrameState::None;
  int attempts = 0;
  std::int64_t at = 0;  // when it was sent, refused or last tried
  std::string reason;   // the server's reason for a refusal, or why the last attempt failed
};

struct Counts {
  int forwarded = 0;
  int waiting = 0;  // waiting and in flight
  int refused = 0;
  int notSent = 0;  // stale and interrupted
};

// A frame that will not go out after all.
struct Settled {
  std::int64_t frameId = 0;
  FrameState state = FrameState::None;
};

// The next frame to go out.
struct Due {
  std::int64_t frameId = 0;
  std::int64_t received = 0;
  std::string line;
  int attempts = 0;            // failed attempts so far
  std::int64_t notBefore = 0;  // the pause after the last failure ends here
};

// The forwarding state of frames, kept beside them in the history's SQLite
// file in a table of its own ("forwarding"), through a connection of its
// own, so the history store is not changed by it. A frame gets a row when
// it is stored while forwarding is on; frames without one are never sent.
// A frame is marked in flight, durably, before it is sent: a program that
// ends while sending leaves that mark, and the frame is then never sent
// again (it may well have arrived; a second copy is worse than a missing
// one). Several programs may forward from one history: a frame goes to the
// one that marks it first.
class ForwardQueue {
 public:
  ForwardQueue();
  ~ForwardQueue();
  ForwardQueue(const ForwardQueue&) = delete;
  ForwardQueue& operator=(const ForwardQueue&) = delete;

  // Opens the history file, which must hold the history's frames already,
  // and adds the table when it has none. Returns an error text, or empty.
  std::string open(const std::string& path);
  bool isOpen() const { return db_ != nullptr; }
  void close();

  // Frames just stored while forwarding is on. False on a database error.
  bool enqueue(const std::vector<std::int64_t>& frameIds);
  // Marks frames that waited too long as stale, and frames left in flight
  // by a program that ended as interrupted; returns them.
  std::vector<Settled> settle(std::int64_t now);
  // The oldest frame waiting.
  std::optional<Due> next();
  // Ends the pauses of the frames waiting: a program that starts tries at
  // once, as it may be the first run after days offline.
  void endPauses();
  // Marks the frame in flight; false when another program took it first.
  bool take(std::int64_t frameId, std::int64_t now);
  void markSent(std::int64_t frameId, std::int64_t now);
  void markRefused(std::int64_t frameId, std::int64_t now, const std::string& reason);
  // Back to waiting, not before `notBefore`.
  void markFailed(std::int64_t frameId, std::int64_t now, std::int64_t notBefore, const std::string& reason);

  Counts counts();
  FrameStatus status(std::int64_t frameId);
  // The state of each frame received at `received`, in storing order.
  std::vector<FrameStatus> statusAt(std::int64_t received);

  const std::string& error() const { return error_; }

 private:
  bool exec(const char* sql);
  bool run(const char* sql, const std::vector<std::int64_t>& ints, const std::string* text = nullptr);

  sqlite3* db_ = nullptr;
  std::string error_;
};

// A mark in flight older than this was left by a program that ended: a
// running one hears back, or gives up, within the 20 s timeout.
inline constexpr std::int64_t kInFlightGraceMillis = 2 * 60 * 1000;

}  // namespace forward
