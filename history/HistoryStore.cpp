#include "history/HistoryStore.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>

#include "telemetry/Csv.h"

namespace history {
namespace {

namespace fs = std::filesystem;

constexpr int kBusyTimeoutMs = 2000;

// The value columns v0..v13, in catalogue order.
std::string ValueColumns() {
  std::string columns;
  for (int i = 0; i < telemetry::kParameterCount; ++i) columns += ",v" + std::to_string(i);
  return columns;
}

// One prepared statement, reset after each use.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, const std::string& sql) { sqlite3_prepare_v3(db, sql.c_str(), -1, 0, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  void bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void bind(int i, std::string_view v) {
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void bind(int i, const std::optional<double>& v) {
    if (v)
      sqlite3_bind_double(stmt_, i, *v);
    else
      sqlite3_bind_null(stmt_, i);
  }
  int step() { return sqlite3_step(stmt_); }
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::int64_t int64(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::optional<double> value(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_double(stmt_, column);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement however the block is left.
struct Reset {
  Statement& s;
  ~Reset() { s.reset(); }
};

bool IsDamage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string StampNow() {
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  std::string iso = IsoUtc(now);  // 2026-12-13T12:34:00Z
  std::string stamp;
  for (char c : iso)
    if (c != '-' && c != ':') stamp += c;
  return stamp;
}

// Renames a damaged database, with its journal files, to a free name
// beside it. Returns the new name, or empty when it could not be moved.
std::string MoveAside(const std::string& path) {
  const std::string base = path + ".damaged-" + StampNow();
  std::string target = base;
  std::error_code ec;
  for (int n = 2; fs::exists(target, ec); ++n) target = base + "-" + std::to_string(n);
  fs::rename(path, target, ec);
  if (ec) return {};
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ignored;
    if (fs::exists(path + suffix, ignored)) fs::rename(path + suffix, target + suffix, ignored);
  }
  return target;
}

int SchemaVersion(sqlite3* db, int* code) {
  sqlite3_stmt* stmt = nullptr;
  *code = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
  int version = -1;
  if (*code == SQLITE_OK) {
    *code = sqlite3_step(stmt);
    if (*code == SQLITE_ROW) {
      version = sqlite3_column_int(stmt, 0);
      *code = SQLITE_OK;
    }
  }
  sqlite3_finalize(stmt);
  return version;
}

// Whether SQLite finds the file sound: a quick check of every page.
int QuickCheck(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  int code = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
  if (code == SQLITE_OK) {
    code = sqlite3_step(stmt);
    if (code == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      code = text && std::string_view(text) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
    }
  }
  sqlite3_finalize(stmt);
  return code;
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
                     "SELECT count(*) FROM frames WHERE received BETWEEN ?2 AND ?3 AND key = ?1 "
                     "AND label = ?4 AND line = ?5"),
        insert(db, "INSERT INTO frames(received,source,key,line,label" + ValueColumns() +
                       ") VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19)"),
        count(db, "SELECT count(*) FROM frames"),
        span(db, "SELECT min(received), max(received) FROM frames"),
        times(db, "SELECT received FROM frames ORDER BY received"),
        rows(db, "SELECT received, label" + ValueColumns() +
                     " FROM frames WHERE received BETWEEN ?1 AND ?2 ORDER BY received, id"),
        erase(db, "DELETE FROM frames WHERE received BETWEEN ?1 AND ?2") {}

  bool ok() const {
    for (const Statement* s : {&addSource, &findSource, &countRepeats, &insert, &count, &span, &times, &rows, &erase})
      if (!s->ok()) return false;
    return true;
  }

  Statement addSource, findSource, countRepeats, insert, count, span, times, rows, erase;
};

HistoryStore::HistoryStore() = default;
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

bool HistoryStore::exec(const char* sql) {
  char* message = nullptr;
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (code != SQLITE_OK) {
    error_ = message ? message : sqlite3_errstr(code);
    sqlite3_free(message);
    return false;
  }
  return true;
}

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

  // A file that turns out damaged is moved aside once and the open tried
  // again on a new file.
  for (int attempt = 0; attempt < 2; ++attempt) {
    close();
    const int opened = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
      fail("cannot open");
      report.error = error_;
      close();
      return report;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // SQLite falls back to reading a file it may not write.
    if (sqlite3_db_readonly(db_, "main") == 1) {
      report.error = "the file cannot be written";
      close();
      return report;
    }
    int code = SQLITE_OK;
    const int version = SchemaVersion(db_, &code);
    if (code == SQLITE_OK && version > 0) code = QuickCheck(db_);
    if (IsDamage(code) && attempt == 0) {
      close();
      report.movedAsideTo = MoveAside(path);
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
      if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        fail("cannot open");
        report.error = error_;
        close();
        return report;
      }
      statements_ = std::make_unique<Statements>(db_);
      state_ = StoreState::ReadOnly;
      report.state = state_;
      report.error = "written by a newer program (layout " + std::to_string(version) + "); opened read-only";
      return report;
    }
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL") || !prepareSchema()) {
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

bool HistoryStore::prepareSchema() {
  int code = SQLITE_OK;
  const int version = SchemaVersion(db_, &code);
  if (code != SQLITE_OK) return fail("cannot read");
  if (version == kSchemaVersion) return true;
  if (!exec("BEGIN IMMEDIATE")) return false;
  bool ok = true;
  if (version == 1) {
    ok = migrateFromVersion1();
  } else {
    const std::string create =
        "CREATE TABLE sources(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
        "CREATE TABLE frames(id INTEGER PRIMARY KEY, received INTEGER NOT NULL,"
        " source INTEGER NOT NULL REFERENCES sources(id), key INTEGER NOT NULL,"
        " line TEXT NOT NULL, label TEXT NOT NULL" +
        [] {
          std::string columns;
          for (int i = 0; i < telemetry::kParameterCount; ++i) columns += ", v" + std::to_string(i) + " REAL";
          return columns;
        }() +
        ");"
        "CREATE INDEX frames_time ON frames(received, key);";
    ok = exec(create.c_str());
  }
  ok = ok && exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
  if (!ok) {
    const std::string why = error_;
    exec("ROLLBACK");
    error_ = why;
    return false;
  }
  return exec("COMMIT");
}

bool HistoryStore::migrateFromVersion1() {
  const std::string v = ValueColumns();
  std::string typed;
  for (int i = 0; i < telemetry::kParameterCount; ++i) typed += ", v" + std::to_string(i) + " REAL";
  const std::string ddl =
      "ALTER TABLE frames RENAME TO frames_v1;"
      "CREATE TABLE sources(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
      "INSERT INTO sources(name) SELECT DISTINCT source FROM frames_v1 ORDER BY source;"
      "CREATE TABLE frames(id INTEGER PRIMARY KEY, received INTEGER NOT NULL,"
      " source INTEGER NOT NULL REFERENCES sources(id), key INTEGER NOT NULL,"
      " line TEXT NOT NULL, label TEXT NOT NULL" +
      typed + ");";
  if (!exec(ddl.c_str())) return false;
  // The key is computed here, row by row, in the order the rows were stored.
  Statement read(
      db_, "SELECT f.received, s.id, f.line, f.label" + [&] {
        std::string columns;
        for (int i = 0; i < telemetry::kParameterCount; ++i) columns += ", f.v" + std::to_string(i);
        return columns;
      }() + " FROM frames_v1 f JOIN sources s ON s.name = f.source ORDER BY f.rowid");
  Statement write(db_, "INSERT INTO frames(received,source,key,line,label" + v +
                           ") VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19)");
  if (!read.ok() || !write.ok()) return fail("cannot migrate");
  int code;
  while ((code = read.step()) == SQLITE_ROW) {
    const auto text = [&](int column) {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(read.get(), column));
      return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(read.get(), column)));
    };
    const std::string line = text(2);
    const std::string label = text(3);
    write.bind(1, read.int64(0));
    write.bind(2, read.int64(1));
    write.bind(3, FrameKey(label, line));
    write.bind(4, line);
    write.bind(5, label);
    for (int i = 0; i < telemetry::kParameterCount; ++i) write.bind(6 + i, read.value(4 + i));
    if (write.step() != SQLITE_DONE) return fail("cannot migrate");
    write.reset();
  }
  if (code != SQLITE_DONE) return fail("cannot migrate");
  return exec(
      "DROP TABLE frames_v1;"
      "CREATE INDEX frames_time ON frames(received, key);");
}

int HistoryStore::store(const Arrival& arrival) {
  storedIds_.clear();
  if (state_ != StoreState::Writable) {
    error_ = "the history is not writable";
    return -1;
  }
  if (arrival.frames.empty()) return 0;
  Statements& s = *statements_;
  if (!exec("BEGIN IMMEDIATE")) return -1;
  int written = 0;
  const bool ok = [&] {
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
    // How often each line came in this arrival so far: the n-th copy is a
    // repeat when n copies are stored already.
    std::map<std::pair<std::string_view, std::string_view>, std::int64_t> seen;
    for (const StoredFrame& f : arrival.frames) {
      const std::int64_t key = FrameKey(f.frame.TimeLabel, f.line);
      if (arrival.repeats == Repeats::Possible) {
        const std::int64_t n = ++seen[{f.frame.TimeLabel, f.line}];
        Reset r{s.countRepeats};
        s.countRepeats.bind(1, key);
        s.countRepeats.bind(2, f.received - kRepeatWindow);
        s.countRepeats.bind(3, f.received + kRepeatWindow);
        s.countRepeats.bind(4, f.frame.TimeLabel);
        s.countRepeats.bind(5, f.line);
        if (s.countRepeats.step() != SQLITE_ROW) return fail("cannot store");
        if (n <= s.countRepeats.int64(0)) continue;
      }
      Reset r{s.insert};
      s.insert.bind(1, f.received);
      s.insert.bind(2, source);
      s.insert.bind(3, key);
      s.insert.bind(4, f.line);
      s.insert.bind(5, f.frame.TimeLabel);
      for (int i = 0; i < telemetry::kParameterCount; ++i)
        s.insert.bind(6 + i, f.frame.Value[static_cast<std::size_t>(i)]);
      if (s.insert.step() != SQLITE_DONE) return fail("cannot store");
      storedIds_.push_back(sqlite3_last_insert_rowid(db_));
      ++written;
    }
    return true;
  }();
  if (!ok) {
    const std::string why = error_;
    exec("ROLLBACK");
    error_ = why;
    storedIds_.clear();
    return -1;
  }
  if (!exec("COMMIT")) {
    exec("ROLLBACK");
    storedIds_.clear();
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
