#pragma once

// The history file itself, inside the history library: its layout and
// how it is brought forward, its checks, moving a damaged file aside, and
// the lock that keeps two programs from opening it at the same moment.

#include <sqlite3.h>

#include <chrono>
#include <string>

namespace history::detail {

// The file's layout number (PRAGMA user_version), or -1 with *code set.
int SchemaVersion(sqlite3* db, int* code);
// SQLITE_OK when SQLite's quick check finds every page sound.
int QuickCheck(sqlite3* db);
bool IsDamage(int code);
// Renames a damaged database, with its journal files, to a free name
// beside it. Returns the new name, or empty when it could not be moved.
std::string MoveAside(const std::string& path);

// Creates the layout or brings an older one forward, in one BEGIN
// IMMEDIATE transaction that looks at the layout number again once it
// holds the write lock: another program may have done it meanwhile.
bool PrepareSchema(sqlite3* db, std::string* error);

// How long a connection waits for a lock another one holds.
struct BusyWait {
  int limitMs = 0;
  std::chrono::steady_clock::time_point since;
};
// Waits, polling every millisecond, up to wait->limitMs for a lock another
// connection holds; `wait` outlives the connection. Short polls let a
// waiting writer in between the transactions of another one.
void WaitWhenBusy(sqlite3* db, BusyWait* wait);

// An exclusive lock on the folder of the history file while it is opened,
// checked, moved aside or laid out, so that programs opening it at the same
// moment take turns (flock: released when the program ends, however). A
// folder that cannot be locked is opened without it.
class OpenLock {
 public:
  explicit OpenLock(const std::string& folder);
  ~OpenLock();
  OpenLock(const OpenLock&) = delete;
  OpenLock& operator=(const OpenLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace history::detail
