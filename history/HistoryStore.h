#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "history/Arrival.h"
#include "history/Reduce.h"

struct sqlite3;

namespace history {
namespace detail {
struct BusyWait;
}

// The layout this program writes. Version 1 kept each frame's source name
// in its row and had no key for finding repeats; version 2 names sources
// once and keys each frame by its line; version 3 indexes that key first.
inline constexpr int kSchemaVersion = 3;

// Frames whose line and time label equal a stored frame's, received within
// this time of it, are repeats when the arrival may repeat.
inline constexpr Millis kRepeatWindow = kDay;

enum class StoreState {
  Closed,    // never opened, or history is off for the run
  Writable,  // frames are stored and read
  ReadOnly,  // a newer program's file: read, never written
};

struct OpenReport {
  StoreState state = StoreState::Closed;
  std::string movedAsideTo;  // a damaged file's new name, or empty
  std::string error;         // why the history is off or read-only
};

// The frame history in one SQLite file (WAL journal, so a program killed
// mid-write loses nothing committed). Every call runs on one thread; other
// threads and programs use their own store on the same file.
class HistoryStore {
 public:
  HistoryStore();
  ~HistoryStore();
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  // Opens or creates the file, creating its folder. A file that is not a
  // database, or a damaged one, is renamed aside and a new one begun; a
  // file or folder that cannot be written leaves the store closed; a newer
  // layout is opened read-only; an older one is brought forward. Programs
  // opening the same file at once take turns. Ignores SIGXFSZ, so that a
  // write past the file-size limit fails like any other.
  OpenReport open(const std::string& path);
  void close();
  StoreState state() const { return state_; }
  const std::string& path() const { return path_; }

  // Writes an arrival in transactions of a few thousand frames, passing
  // over repeats (see Repeats); a writer of another store waits its turn
  // (up to the busy wait). Returns the number of frames written, or -1 with
  // error() set when a transaction failed (those before it stay).
  int store(const Arrival& arrival);
  // How long a call waits for another writer's lock before it fails
  // (default 30 s).
  void setBusyWait(int ms);

  int frameCount();
  // The first and last received time; nothing when the history is empty.
  std::optional<TimeRange> span();
  std::vector<Pass> passes();
  // For each parameter index in `parameters`, its samples in `range`, in
  // time order.
  std::vector<std::vector<Sample>> samples(TimeRange range, const std::vector<int>& parameters);
  // The frames of `range` as CSV: an ISO 8601 UTC column, then the 14
  // parameter columns of the decoder's CSV. Returns the number of rows.
  int exportCsv(TimeRange range, std::ostream& out);
  // Removes the frames of `range`; returns how many, or -1.
  int erase(TimeRange range);

  const std::string& error() const { return error_; }

 private:
  struct Statements;
  struct Progress;
  bool exec(const char* sql);
  bool fail(const char* what);
  int storeFrames(const Arrival& arrival, std::size_t first, std::size_t end, Progress& progress);

  sqlite3* db_ = nullptr;
  StoreState state_ = StoreState::Closed;
  std::string path_;
  std::string error_;
  std::unique_ptr<Statements> statements_;
  std::unique_ptr<detail::BusyWait> busyWait_;
};

// The key of a frame for finding repeats: a 64-bit FNV-1a hash of its time
// label and line. An index on (key, received time) finds a line's earlier
// copies without reading the other frames of the day.
std::int64_t FrameKey(std::string_view label, std::string_view line);

}  // namespace history
