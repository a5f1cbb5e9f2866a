/*
 * Keeps each frame's forwarding state in a table of its own inside the existing history SQLite
 * file, which is opened read-write and never created. open adds the table, an index and a trigger
 * that drops the rows of deleted frames. enqueue adds waiting rows in one immediate transaction,
 * and settle retires waiting frames that are too old and in-flight marks that were left behind.
 * next finds the oldest waiting frame, take claims it with a conditional update, and markSent,
 * markRefused and markFailed record the answer. A failed statement leaves SQLite's message in
 * error_.
 */
#include "forward/ForwardQueue.h"

#include <sqlite3.h>

#include <cstring>

#include "forward/SidsForm.h"

namespace forward {
namespace {

// A statement that meets another program's lock waits up to 2 s before it fails as busy, instead
// of failing at once.
constexpr int kBusyTimeoutMs = 2000;

// A frame deleted from the history leaves no row behind that a later frame
// with its id would inherit. Made again with every enqueue: rebuilding the
// frames table (a layout migration) drops it.
constexpr const char* kTrigger =
    "CREATE TRIGGER IF NOT EXISTS forwarding_frame_gone AFTER DELETE ON frames"
    " BEGIN DELETE FROM forwarding WHERE frame_id = old.id; END;";

// The text is what the state column stores, so renaming one would make existing rows read back as
// None.
struct StateText {
  FrameState state;
  const char* name;
};
constexpr StateText kStates[] = {
    {FrameState::Waiting, "waiting"}, {FrameState::InFlight, "in flight"}, {FrameState::Sent, "sent"},
    {FrameState::Refused, "refused"}, {FrameState::Stale, "too old"},      {FrameState::Interrupted, "interrupted"},
};

// Null or unknown text gives None: a frame with no forwarding row reads a NULL state through
// statusAt's LEFT JOIN and lands here.
FrameState StateOf(const char* name) {
  for (const StateText& s : kStates)
    if (name && std::strcmp(s.name, name) == 0) return s.state;
  return FrameState::None;
}

// One statement, finalized however the block is left.
struct Query {
  // A failed prepare leaves stmt null, which callers test; finalizing a null statement does
  // nothing, so the destructor needs no check.
  Query(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
  ~Query() { sqlite3_finalize(stmt); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  // NULL reads as empty; the byte count is taken after the text pointer, as SQLite requires for
  // the length to match that text.
  std::string text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
  }
  sqlite3_stmt* stmt = nullptr;
};

// Expects the columns state, attempts, sent_at and reason in that order; a NULL sent_at reads as 0
// and a NULL reason as empty.
FrameStatus ReadStatus(const Query& q) {
  FrameStatus s;
  s.state = StateOf(reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 0)));
  s.attempts = sqlite3_column_int(q.stmt, 1);
  s.at = sqlite3_column_int64(q.stmt, 2);
  s.reason = q.text(3);
  return s;
}

}  // namespace

// None has no entry, so it falls through to "not forwarded".
const char* StateName(FrameState state) {
  for (const StateText& s : kStates)
    if (s.state == state) return s.name;
  return "not forwarded";
}

ForwardQueue::ForwardQueue() = default;
ForwardQueue::~ForwardQueue() { close(); }

// Resetting db_ makes isOpen false and makes a second close, such as the destructor's, do nothing.
void ForwardQueue::close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool ForwardQueue::exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  error_ = sqlite3_errmsg(db_);
  return false;
}

// Any earlier connection is closed first; the returned text is empty exactly when the queue is
// usable.
std::string ForwardQueue::open(const std::string& path) {
  close();
  error_.clear();
  // Never creates the file: without the history there is nothing to forward.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // A failed open can still hand back a handle that carries the message; a null one means SQLite
    // could not allocate it.
    error_ = std::string("cannot open the history: ") + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    close();
    return error_;
  }
  // Set before the schema statements, which may have to wait for another program's lock.
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // The statements are idempotent: a second program or a reopen keeps the existing rows, and
  // frame_id as primary key allows one row per frame.
  const bool ok = exec("PRAGMA synchronous=NORMAL") &&
                  exec(
                      "CREATE TABLE IF NOT EXISTS forwarding("
                      " frame_id INTEGER PRIMARY KEY REFERENCES frames(id),"
                      " state TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,"
                      " next_attempt INTEGER NOT NULL DEFAULT 0, sent_at INTEGER, reason TEXT);"
                      "CREATE INDEX IF NOT EXISTS forwarding_state ON forwarding(state);") &&
                  exec(kTrigger);
  // On failure the connection is closed so that isOpen is false, and the message gets a prefix.
  if (!ok) {
    error_ = "cannot keep the forwarding state in the history: " + error_;
    close();
  }
  return error_;
}

// The ints bind to ?1..?n in order and text to the next index, so markRefused binds id as ?1, now
// as ?2 and reason as ?3. Success needs SQLITE_DONE; SQLITE_TRANSIENT makes SQLite copy the
// string.
bool ForwardQueue::run(const char* sql, const std::vector<std::int64_t>& ints, const std::string* text) {
  if (!db_) return false;
  Query q(db_, sql);
  if (!q.stmt) {
    error_ = sqlite3_errmsg(db_);
    return false;
  }
  int i = 0;
  for (std::int64_t v : ints) sqlite3_bind_int64(q.stmt, ++i, v);
  if (text) sqlite3_bind_text(q.stmt, ++i, text->c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(q.stmt) != SQLITE_DONE) {
    error_ = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

// BEGIN IMMEDIATE takes the write lock up front. A failed insert rolls back every id, so a batch
// is queued whole or not at all.
bool ForwardQueue::enqueue(const std::vector<std::int64_t>& frameIds) {
  if (!db_ || !exec("BEGIN IMMEDIATE")) return false;
  if (!exec(kTrigger)) {
    exec("ROLLBACK");
    return false;
  }
  // A frame just stored is new: a row with its id is one a deleted frame left.
  for (std::int64_t id : frameIds)
    if (!run("INSERT OR REPLACE INTO forwarding(frame_id, state) VALUES(?1, 'waiting')", {id})) {
      exec("ROLLBACK");
      return false;
    }
  return exec("COMMIT");
}

// Prepare failures are skipped and a step error ends that statement's loop, so the result holds
// only the rows already changed.
std::vector<Settled> ForwardQueue::settle(std::int64_t now) {
  std::vector<Settled> settled;
  if (!db_) return settled;
  const auto collect = [&](const char* sql, std::int64_t cutoff, FrameState state) {
    Query q(db_, sql);
    if (!q.stmt) return;
    sqlite3_bind_int64(q.stmt, 1, cutoff);
    sqlite3_bind_int64(q.stmt, 2, now);
    while (sqlite3_step(q.stmt) == SQLITE_ROW) settled.push_back({sqlite3_column_int64(q.stmt, 0), state});
  };
  // Only waiting frames can become stale. sent_at records when the frame was given up, which
  // Describe and status show.
  collect(
      "UPDATE forwarding SET state = 'too old', sent_at = ?2 WHERE state = 'waiting'"
      " AND frame_id IN (SELECT id FROM frames WHERE received < ?1) RETURNING frame_id",
      now - kMaxAgeMillis, FrameState::Stale);
  // sent_at was set by take. Taken at time t, a frame becomes interrupted at t + 120001 ms but not
  // at t + 120000.
  collect(
      "UPDATE forwarding SET state = 'interrupted' WHERE state = 'in flight' AND sent_at < ?1"
      " RETURNING frame_id",
      now - kInFlightGraceMillis, FrameState::Interrupted);
  return settled;
}

// The order is by receipt, with ties broken by id. next_attempt is not filtered here, so the
// caller compares notBefore with now.
std::optional<Due> ForwardQueue::next() {
  if (!db_) return std::nullopt;
  Query q(db_,
          "SELECT fw.frame_id, f.received, f.line, fw.attempts, fw.next_attempt FROM forwarding fw"
          " JOIN frames f ON f.id = fw.frame_id WHERE fw.state = 'waiting' ORDER BY f.received, f.id LIMIT 1");
  if (!q.stmt || sqlite3_step(q.stmt) != SQLITE_ROW) return std::nullopt;
  return Due{sqlite3_column_int64(q.stmt, 0), sqlite3_column_int64(q.stmt, 1), q.text(2), sqlite3_column_int(q.stmt, 3),
             sqlite3_column_int64(q.stmt, 4)};
}

// The result is ignored; a failure only leaves its message in error_.
void ForwardQueue::endPauses() { run("UPDATE forwarding SET next_attempt = 0 WHERE state = 'waiting'", {}); }

// The update succeeds only while the row is still waiting, so a change count of 0 means another
// connection marked it first.
bool ForwardQueue::take(std::int64_t frameId, std::int64_t now) {
  // The mark in flight must be on the disk before the frame goes out, even
  // through a power cut: this one commit syncs the journal, and with it
  // every commit before it.
  exec("PRAGMA synchronous=FULL");
  const bool taken = run("UPDATE forwarding SET state = 'in flight', sent_at = ?2, attempts = attempts + 1"
                         " WHERE frame_id = ?1 AND state = 'waiting'",
                         {frameId, now}) &&
                     sqlite3_changes(db_) == 1;
  // Restored whether or not the update won, so later commits go back to the cheaper setting.
  exec("PRAGMA synchronous=NORMAL");
  return taken;
}

// The state is not checked here. Reason is cleared because an earlier failure's text no longer
// applies.
void ForwardQueue::markSent(std::int64_t frameId, std::int64_t now) {
  run("UPDATE forwarding SET state = 'sent', sent_at = ?2, reason = NULL WHERE frame_id = ?1", {frameId, now});
}

void ForwardQueue::markRefused(std::int64_t frameId, std::int64_t now, const std::string& reason) {
  run("UPDATE forwarding SET state = 'refused', sent_at = ?2, reason = ?3 WHERE frame_id = ?1", {frameId, now},
      &reason);
}

// take has already added this attempt to attempts, so only the pause and the reason are stored
// here.
void ForwardQueue::markFailed(std::int64_t frameId, std::int64_t now, std::int64_t notBefore,
                              const std::string& reason) {
  run("UPDATE forwarding SET state = 'waiting', sent_at = ?2, next_attempt = ?3, reason = ?4 WHERE frame_id = ?1",
      {frameId, now, notBefore}, &reason);
}

// Waiting and in-flight rows are both counted as waiting. Unknown state text maps to None and is
// not counted, and a failed prepare leaves all counts at zero.
Counts ForwardQueue::counts() {
  Counts c;
  if (!db_) return c;
  Query q(db_, "SELECT state, count(*) FROM forwarding GROUP BY state");
  while (q.stmt && sqlite3_step(q.stmt) == SQLITE_ROW) {
    const int n = sqlite3_column_int(q.stmt, 1);
    switch (StateOf(reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 0)))) {
      case FrameState::Sent:
        c.forwarded += n;
        break;
      case FrameState::Waiting:
      case FrameState::InFlight:
        c.waiting += n;
        break;
      case FrameState::Refused:
        c.refused += n;
        break;
      case FrameState::Stale:
      case FrameState::Interrupted:
        c.notSent += n;
        break;
      case FrameState::None:
        break;
    }
  }
  return c;
}

// A missing row and an error both give the default status, which is None, the same as a frame that
// was never queued.
FrameStatus ForwardQueue::status(std::int64_t frameId) {
  if (!db_) return {};
  Query q(db_, "SELECT state, attempts, sent_at, reason FROM forwarding WHERE frame_id = ?1");
  if (!q.stmt) return {};
  sqlite3_bind_int64(q.stmt, 1, frameId);
  return sqlite3_step(q.stmt) == SQLITE_ROW ? ReadStatus(q) : FrameStatus{};
}

// The LEFT JOIN gives one entry per frame received at that time, and a frame without a forwarding
// row comes back as None.
std::vector<FrameStatus> ForwardQueue::statusAt(std::int64_t received) {
  std::vector<FrameStatus> result;
  if (!db_) return result;
  Query q(db_,
          "SELECT fw.state, fw.attempts, fw.sent_at, fw.reason FROM frames f"
          " LEFT JOIN forwarding fw ON fw.frame_id = f.id WHERE f.received = ?1 ORDER BY f.id");
  if (!q.stmt) return result;
  sqlite3_bind_int64(q.stmt, 1, received);
  while (sqlite3_step(q.stmt) == SQLITE_ROW) result.push_back(ReadStatus(q));
  return result;
}

}  // namespace forward
