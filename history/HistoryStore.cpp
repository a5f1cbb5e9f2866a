#include "history/HistoryStore.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "history/Statement.h"
#include "history/StoreFile.h"
#include "telemetry/Csv.h"

namespace history {
namespace {

namespace fs = std::filesystem;
using detail::Exec;
using detail::Reset;
using detail::Statement;
using detail::ValueColumns;

// Long enough for another program's largest arrival: it stores in bounded
// transactions and this one gets in between them.
constexpr int kBusyWaitMs = 30'000;

// A connection is used by one thread at a time, so SQLite's own mutexes
// are not needed.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;

// Frames per transaction: the write lock is held for tens of milliseconds
// at most, however large the arrival.
constexpr std::size_t kTransactionFrames = 16384;

// A write past the file-size limit (ulimit -f) is an error like a full disk
// instead of a signal that ends the program.
void IgnoreFileSizeSignal() {
  struct sigaction current {};
  if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

std::int64_t FrameKey(std::string_view label, std::string_view line) {
  std::uint64_t h = 14695981039346656037ull;
  const auto add = [&h](unsigned char c) {
    h ^= c;
    h *= 1099511628211ull;
  };
  for (char c : label) add(static_cast<unsigned char>(c));
  add(0);
  for (char c : line) add(static_cast<unsigned char>(c));
  return static_cast<std::int64_t>(h);
}

struct HistoryStore::Statements {
  explicit Statements(sqlite3* db)
      : addSource(db, "INSERT OR IGNORE INTO sources(name) VALUES(?1)"),
        findSource(db, "SELECT id FROM sources WHERE name = ?1"),
        countRepeats(db,
                     "SELECT count(*) FROM frames WHERE key = ?1 AND received BETWEEN ?2 AND ?3 "
                     "AND label = ?4 AND line = ?5"),
        insert(db, "INSERT INTO frames(received,source,key,line,label" + ValueColumns() +
                       ") VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19)"),
        countSpan(db, "SELECT count(*) FROM frames WHERE received BETWEEN ?1 AND ?2"),
        count(db, "SELECT count(*) FROM frames"),
        span(db, "SELECT min(received), max(received) FROM frames"),
        times(db, "SELECT received FROM frames ORDER BY received"),
        rows(db, "SELECT received, label" + ValueColumns() +
                     " FROM frames WHERE received BETWEEN ?1 AND ?2 ORDER BY received, id"),
        erase(db, "DELETE FROM frames WHERE received BETWEEN ?1 AND ?2") {}

  bool ok() const {
    for (const Statement* s :
         {&addSource, &findSource, &countRepeats, &countSpan, &insert, &count, &span, &times, &rows, &erase})
      if (!s->ok()) return false;
    return true;
  }

  Statement addSource, findSource, countRepeats, insert, countSpan, count, span, times, rows, erase;
};

HistoryStore::HistoryStore() : busyWait_(std::make_unique<detail::BusyWait>(detail::BusyWait{kBusyWaitMs, {}})) {}
HistoryStore::~HistoryStore() { close(); }

void HistoryStore::close() {
  statements_.reset();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  state_ = StoreState::Closed;
}

bool HistoryStore::fail(const char* what) {
  error_ = std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
  return false;
}

bool HistoryStore::exec(const char* sql) { return Exec(db_, sql, &error_); }

void HistoryStore::setBusyWait(int ms) { busyWait_->limitMs = ms; }

OpenReport HistoryStore::open(const std::string& path) {
  close();
  path_ = path;
  error_.clear();
  OpenReport report;
  std::error_code ec;
  const fs::path folder = fs::path(path).parent_path();
  if (!folder.empty()) fs::create_directories(folder, ec);
  if (ec) {
    report.error = "cannot create the folder " + folder.string() + ": " + ec.message();
    return report;
  }

  IgnoreFileSizeSignal();
  // Another program opening the same file now waits until this one has
  // checked it, moved it aside or laid it out, and the other way round.
  const detail::OpenLock lock(folder.string());
  // A file that turns out damaged is moved aside once and the open tried
  // again on a new file.
  for (int attempt = 0; attempt < 2; ++attempt) {
    close();
    const int opened = sqlite3_open_v2(path.c_str(), &db_, kOpenFlags | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
      fail("cannot open");
      report.error = error_;
      close();
      return report;
    }
    sqlite3_extended_result_codes(db_, 1);
    detail::WaitWhenBusy(db_, busyWait_.get());
    // SQLite falls back to reading a file it may not write.
    if (sqlite3_db_readonly(db_, "main") == 1) {
      report.error = "the file cannot be written";
      close();
      return report;
    }
    int code = SQLITE_OK;
    const int version = detail::SchemaVersion(db_, &code);
    if (code == SQLITE_OK && version > 0) code = detail::QuickCheck(db_);
    if (detail::IsDamage(code) && attempt == 0) {
      close();
      report.movedAsideTo = detail::MoveAside(path);
      if (report.movedAsideTo.empty()) {
        report.error = "the file is damaged and cannot be moved aside";
        return report;
      }
      continue;
    }
    if (code != SQLITE_OK) {
      fail("cannot read");
      report.error = error_;
      close();
      return report;
    }
    if (version > kSchemaVersion) {
      close();
      if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        fail("cannot open");
        report.error = error_;
        close();
        return report;
      }
      detail::WaitWhenBusy(db_, busyWait_.get());
      statements_ = std::make_unique<Statements>(db_);
      state_ = StoreState::ReadOnly;
      report.state = state_;
      report.error = "written by a newer program (layout " + std::to_string(version) + "); opened read-only";
      return report;
    }
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL") || !exec("PRAGMA cache_size=-65536") ||
        !detail::PrepareSchema(db_, &error_)) {
      report.error = error_;
      close();
      return report;
    }
    statements_ = std::make_unique<Statements>(db_);
    if (!statements_->ok()) {
      fail("cannot prepare");
      report.error = error_;
      close();
      return report;
    }
    state_ = StoreState::Writable;
    report.state = state_;
    return report;
  }
  return report;
}

// What an arrival stored so far, over its transactions.
struct HistoryStore::Progress {
  struct LineHash {
    std::size_t operator()(const std::pair<std::string_view, std::string_view>& l) const {
      return static_cast<std::size_t>(FrameKey(l.first, l.second));
    }
  };
  // How often each line came in this arrival so far: the n-th copy is a
  // repeat when n copies are stored already (those of this arrival too).
  std::unordered_map<std::pair<std::string_view, std::string_view>, std::int64_t, LineHash> seen;
  // The received times of the frames it wrote.
  std::vector<Millis> written;
};

int HistoryStore::store(const Arrival& arrival) {
  if (state_ != StoreState::Writable) {
    error_ = "the history is not writable";
    return -1;
  }
  Progress progress;
  if (arrival.repeats == Repeats::Possible) progress.seen.reserve(arrival.frames.size());
  int written = 0;
  for (std::size_t first = 0; first < arrival.frames.size(); first += kTransactionFrames) {
    // A writer waiting for the lock gets in between two transactions.
    if (first > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::size_t end = std::min(arrival.frames.size(), first + kTransactionFrames);
    const int n = storeFrames(arrival, first, end, progress);
    if (n < 0) return -1;
    written += n;
  }
  return written;
}

int HistoryStore::storeFrames(const Arrival& arrival, std::size_t first, std::size_t end, Progress& progress) {
  Statements& s = *statements_;
  if (!exec("BEGIN IMMEDIATE")) return -1;
  int written = 0;
  const bool ok = [&] {
    // Lines can only be repeats when the history holds frames near them
    // that this arrival did not write; a log opened for the first time is
    // spared a look-up per line.
    bool check = arrival.repeats == Repeats::Possible;
    if (check) {
      Millis lo = arrival.frames[first].received, hi = lo;
      for (std::size_t i = first; i < end; ++i) {
        lo = std::min(lo, arrival.frames[i].received);
        hi = std::max(hi, arrival.frames[i].received);
      }
      lo -= kRepeatWindow;
      hi += kRepeatWindow;
      Reset r{s.countSpan};
      s.countSpan.bind(1, lo);
      s.countSpan.bind(2, hi);
      if (s.countSpan.step() != SQLITE_ROW) return fail("cannot store");
      const auto own =
          std::count_if(progress.written.begin(), progress.written.end(), [&](Millis t) { return t >= lo && t <= hi; });
      check = s.countSpan.int64(0) > own;
    }
    {
      Reset r{s.addSource};
      s.addSource.bind(1, arrival.source);
      if (s.addSource.step() != SQLITE_DONE) return fail("cannot store");
    }
    std::int64_t source = 0;
    {
      Reset r{s.findSource};
      s.findSource.bind(1, arrival.source);
      if (s.findSource.step() != SQLITE_ROW) return fail("cannot store");
      source = s.findSource.int64(0);
    }
    for (std::size_t i = first; i < end; ++i) {
      const StoredFrame& f = arrival.frames[i];
      const std::int64_t key = FrameKey(f.frame.TimeLabel, f.line);
      if (arrival.repeats == Repeats::Possible) {
        const std::int64_t n = ++progress.seen[{f.frame.TimeLabel, f.line}];
        if (check) {
          Reset r{s.countRepeats};
          s.countRepeats.bind(1, key);
          s.countRepeats.bind(2, f.received - kRepeatWindow);
          s.countRepeats.bind(3, f.received + kRepeatWindow);
          s.countRepeats.bind(4, f.frame.TimeLabel);
          s.countRepeats.bind(5, f.line);
          if (s.countRepeats.step() != SQLITE_ROW) return fail("cannot store");
          if (n <= s.countRepeats.int64(0)) continue;
        }
      }
      Reset r{s.insert};
      s.insert.bind(1, f.received);
      s.insert.bind(2, source);
      s.insert.bind(3, key);
      s.insert.bind(4, f.line);
      s.insert.bind(5, f.frame.TimeLabel);
      for (int k = 0; k < telemetry::kParameterCount; ++k)
        s.insert.bind(6 + k, f.frame.Value[static_cast<std::size_t>(k)]);
      if (s.insert.step() != SQLITE_DONE) return fail("cannot store");
      progress.written.push_back(f.received);
      ++written;
    }
    return true;
  }();
  if (!ok || !exec("COMMIT")) {
    const std::string why = error_;
    exec("ROLLBACK");
    error_ = why;
    return -1;
  }
  return written;
}

int HistoryStore::frameCount() {
  if (!statements_) return 0;
  Reset r{statements_->count};
  return statements_->count.step() == SQLITE_ROW ? static_cast<int>(statements_->count.int64(0)) : 0;
}

std::optional<TimeRange> HistoryStore::span() {
  if (!statements_) return std::nullopt;
  Statement& s = statements_->span;
  Reset r{s};
  if (s.step() != SQLITE_ROW || sqlite3_column_type(s.get(), 0) == SQLITE_NULL) return std::nullopt;
  return TimeRange{s.int64(0), s.int64(1)};
}

std::vector<Pass> HistoryStore::passes() {
  std::vector<Millis> times;
  if (!statements_) return {};
  Statement& s = statements_->times;
  Reset r{s};
  while (s.step() == SQLITE_ROW) times.push_back(s.int64(0));
  return SplitPasses(times);
}

std::vector<std::vector<Sample>> HistoryStore::samples(TimeRange range, const std::vector<int>& parameters) {
  std::vector<std::vector<Sample>> result(parameters.size());
  if (!statements_) return result;
  for (int p : parameters)
    if (p < 0 || p >= telemetry::kParameterCount) return result;
  // Only the columns asked for (their names come from checked indexes), in
  // time order only: a chart needs no order among frames of the same
  // millisecond, and is spared the sort.
  std::string sql = "SELECT received";
  for (int p : parameters) sql += ",v" + std::to_string(p);
  sql += " FROM frames WHERE received BETWEEN ?1 AND ?2 ORDER BY received";
  Statement s(db_, sql);
  if (!s.ok()) return result;
  s.bind(1, range.from);
  s.bind(2, range.to);
  while (s.step() == SQLITE_ROW) {
    const Millis t = s.int64(0);
    for (std::size_t k = 0; k < parameters.size(); ++k) result[k].push_back({t, s.value(1 + static_cast<int>(k))});
  }
  return result;
}

int HistoryStore::exportCsv(TimeRange range, std::ostream& out) {
  out << "Received (UTC)";
  telemetry::csv::WriteCaptions(out);
  out << telemetry::csv::kEndOfRecord;
  if (!statements_) return 0;
  Statement& s = statements_->rows;
  Reset r{s};
  s.bind(1, range.from);
  s.bind(2, range.to);
  int rows = 0;
  telemetry::TelemetryFrame frame;
  while (s.step() == SQLITE_ROW) {
    for (int i = 0; i < telemetry::kParameterCount; ++i) frame.Value[static_cast<std::size_t>(i)] = s.value(2 + i);
    out << IsoUtc(s.int64(0));
    telemetry::csv::WriteValues(out, frame);
    out << telemetry::csv::kEndOfRecord;
    ++rows;
  }
  return rows;
}

int HistoryStore::erase(TimeRange range) {
  if (state_ != StoreState::Writable) {
    error_ = "the history is not writable";
    return -1;
  }
  Statement& s = statements_->erase;
  Reset r{s};
  s.bind(1, range.from);
  s.bind(2, range.to);
  if (s.step() != SQLITE_DONE) {
    fail("cannot delete");
    return -1;
  }
  return sqlite3_changes(db_);
}

}  // namespace history
