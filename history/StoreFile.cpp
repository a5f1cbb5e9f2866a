/*
 * Handles the history file beneath the store. It reads and sets the layout number and creates or
 * migrates the tables in one write transaction. It checks pages for damage and renames a damaged
 * file and its journals aside. It registers a millisecond-polling busy handler and locks the
 * file's folder with flock while the file is being opened.
 */
#include "history/StoreFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "history/HistoryStore.h"
#include "history/Statement.h"
#include "history/UtcTime.h"

namespace history::detail {
namespace {

namespace fs = std::filesystem;

std::string StampNow() {
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  std::string iso = IsoUtc(now);  // 2026-12-13T12:34:00Z
  std::string stamp;
  // Dropping dashes and colons leaves a compact stamp of the form YYYYMMDDTHHMMSSZ, fit for a file
  // name.
  for (char c : iso)
    if (c != '-' && c != ':') stamp += c;
  return stamp;
}

// Each frame refers to a sources row by id. It is followed by the REAL value columns v0 onward.
const std::string kCreateFrames =
    "CREATE TABLE frames(id INTEGER PRIMARY KEY, received INTEGER NOT NULL,"
    " source INTEGER NOT NULL REFERENCES sources(id), key INTEGER NOT NULL,"
    " line TEXT NOT NULL, label TEXT NOT NULL" +
    ValueColumns(true) + ");";
// Ranges are read by time; a repeat is looked up by its key first, so the
// check reads only the frames of that line, however many the day holds.
constexpr const char* kCreateIndexes =
    "CREATE INDEX frames_time ON frames(received);"
    "CREATE INDEX frames_key ON frames(key, received);";

// Version 1 kept the source's name in each row and had no key.
bool MigrateFromVersion1(sqlite3* db, std::string* error) {
  // The old table is renamed, not dropped, so its rows can be copied. Sources get ids in
  // alphabetical order of their names.
  const std::string ddl =
      "ALTER TABLE frames RENAME TO frames_v1;"
      "CREATE TABLE sources(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
      "INSERT INTO sources(name) SELECT DISTINCT source FROM frames_v1 ORDER BY source;" +
      kCreateFrames;
  if (!Exec(db, ddl.c_str(), error)) return false;
  // The key is computed here, row by row, in the order the rows were stored.
  std::string columns;
  for (int i = 0; i < telemetry::kParameterCount; ++i) columns += ", f.v" + std::to_string(i);
  // The join turns each row's source name into its new id. Ordering by rowid keeps the new ids in
  // the old storing order.
  Statement read(db, "SELECT f.received, s.id, f.line, f.label" + columns +
                         " FROM frames_v1 f JOIN sources s ON s.name = f.source ORDER BY f.rowid");
  // Five fixed columns plus the 14 values make the 19 parameters; ?6 through ?19 are v0 through
  // v13.
  Statement write(db, "INSERT INTO frames(received,source,key,line,label" + ValueColumns() +
                          ") VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19)");
  const auto failed = [&] {
    *error = std::string("cannot migrate: ") + sqlite3_errmsg(db);
    return false;
  };
  if (!read.ok() || !write.ok()) return failed();
  int code;
  while ((code = read.step()) == SQLITE_ROW) {
    const std::string line = read.text(2);
    const std::string label = read.text(3);
    write.bind(1, read.int64(0));
    write.bind(2, read.int64(1));
    write.bind(3, FrameKey(label, line));
    write.bind(4, line);
    write.bind(5, label);
    // Read columns 4 onward map to parameters 6 onward. A NULL value stays NULL through the
    // optional.
    for (int i = 0; i < telemetry::kParameterCount; ++i) write.bind(6 + i, read.value(4 + i));
    if (write.step() != SQLITE_DONE) return failed();
    write.reset();
  }
  // The loop stops on any code other than SQLITE_ROW; only SQLITE_DONE means every row was copied.
  if (code != SQLITE_DONE) return failed();
  // Nothing here commits. PrepareSchema runs this inside its transaction, so a failure rolls back
  // to the version 1 tables.
  return Exec(db, "DROP TABLE frames_v1;", error) && Exec(db, kCreateIndexes, error);
}

// SQLite passes the number of earlier calls for the same wait, so count 0 starts the clock.
// Returning 1 retries after a 1 ms sleep, and returning 0 gives up with SQLITE_BUSY. With limitMs
// 30000, that happens after about 30 s of retries.
int OnBusy(void* data, int count) {
  auto* wait = static_cast<BusyWait*>(data);
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) wait->since = now;
  if (now - wait->since >= std::chrono::milliseconds(wait->limitMs)) return 0;
  sqlite3_sleep(1);
  return 1;
}

}  // namespace

bool Exec(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  const int code = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (code == SQLITE_OK) return true;
  *error = message ? message : sqlite3_errstr(code);
  sqlite3_free(message);
  return false;
}

int SchemaVersion(sqlite3* db, int* code) {
  sqlite3_stmt* stmt = nullptr;
  *code = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
  // On success *code is SQLITE_OK. Otherwise it keeps the prepare or step code and the version
  // stays -1.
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

int QuickCheck(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  int code = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
  if (code == SQLITE_OK) {
    code = sqlite3_step(stmt);
    if (code == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      // Any report other than "ok" becomes SQLITE_CORRUPT so IsDamage recognises it. Prepare and
      // step failures pass through unchanged.
      code = text && std::string_view(text) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
    }
  }
  sqlite3_finalize(stmt);
  return code;
}

bool IsDamage(int code) {
  // Extended result codes keep their primary code in the low byte, so every CORRUPT or NOTADB
  // variant counts.
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string MoveAside(const std::string& path) {
  const std::string base = path + ".damaged-" + StampNow();
  std::string target = base;
  std::error_code ec;
  // Starts at -2: a second move in the same second gets base-2, then base-3, and so on.
  for (int n = 2; fs::exists(target, ec); ++n) target = base + "-" + std::to_string(n);
  fs::rename(path, target, ec);
  // An empty name tells the caller the file stayed where it was.
  if (ec) return {};
  // The -wal and -shm files follow the database so they stay paired with it and none is left
  // beside a new file. Failures here are ignored.
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ignored;
    if (fs::exists(path + suffix, ignored)) fs::rename(path + suffix, target + suffix, ignored);
  }
  return target;
}

bool PrepareSchema(sqlite3* db, std::string* error) {
  int code = SQLITE_OK;
  // Fast path: an up-to-date file needs no write lock.
  if (SchemaVersion(db, &code) == kSchemaVersion) return true;
  if (!Exec(db, "BEGIN IMMEDIATE", error)) return false;
  // Read again under the write lock, since another program may have laid out the file since the
  // first read.
  const int version = SchemaVersion(db, &code);
  bool ok = code == SQLITE_OK;
  if (!ok) *error = sqlite3_errmsg(db);
  // A new file reports layout 0.
  if (ok && version == 0) {
    const std::string create =
        "CREATE TABLE sources(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);" + kCreateFrames + kCreateIndexes;
    ok = Exec(db, create.c_str(), error);
  } else if (ok && version == 1) {
    ok = MigrateFromVersion1(db, error);
  } else if (ok && version == 2) {
    // Version 2 had one index, on (received, key), which the repeat check
    // read for every frame of the day.
    ok = Exec(db, "DROP INDEX frames_time;", error) && Exec(db, kCreateIndexes, error);
  }
  if (ok && version != kSchemaVersion)
    ok = Exec(db, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str(), error);
  // SQLite DDL is transactional, so the rollback leaves the old layout whole.
  if (!ok) {
    std::string ignored;
    Exec(db, "ROLLBACK", &ignored);
    return false;
  }
  return Exec(db, "COMMIT", error);
}

// SQLite keeps the pointer, so `wait` must stay alive as long as the connection.
void WaitWhenBusy(sqlite3* db, BusyWait* wait) { sqlite3_busy_handler(db, OnBusy, wait); }

OpenLock::OpenLock(const std::string& folder) {
  // An empty folder means the current directory. If the open fails, the lock is simply not taken.
  fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  // Retries only when a signal interrupts the wait; any other failure goes on without the lock.
  while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

OpenLock::~OpenLock() {
  // Closing the descriptor releases the flock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace history::detail
