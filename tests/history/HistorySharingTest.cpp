// The history file shared and limited: the layout brought forward with its
// frames, programs opening or writing one file at the same moment (real
// processes), and a write past the file-size limit.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <functional>
#include <string>

#include "TempFolder.h"
#include "history/HistoryStore.h"

namespace {

namespace fs = std::filesystem;
using namespace history;

const Millis kDay0 = UtcMidnight(2026, 12, 13);

// Distinct beacon lines, `count` of them from `first`, one a minute.
std::string Lines(int first, int count) {
  std::string text;
  char line[96];
  for (int n = first; n < first + count; ++n) {
    std::snprintf(line, sizeof line, "%02d:%02d 0 qz9kvx kvlorb4 0 %d.%05dv 0.13a 10.37d eeeeetettte\n", n / 60 % 24,
                  n % 60, 3 + n / 100000, n % 100000);
    text += line;
  }
  return text;
}

// Runs `work` in two child processes released at the same moment; returns
// their exit statuses (-1 when one did not exit by itself).
std::pair<int, int> RunTwoAtOnce(const std::function<int(int)>& work) {
  int go[2];
  if (pipe(go) != 0) return {-1, -1};
  pid_t children[2];
  for (int k = 0; k < 2; ++k) {
    children[k] = fork();
    if (children[k] == 0) {
      close(go[1]);
      char byte;
      if (read(go[0], &byte, 1) != 1) _exit(90);
      _exit(work(k));
    }
  }
  close(go[0]);
  if (write(go[1], "xx", 2) != 2) return {-1, -1};
  close(go[1]);
  int result[2];
  for (int k = 0; k < 2; ++k) {
    int status = 0;
    waitpid(children[k], &status, 0);
    result[k] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return {result[0], result[1]};
}

sqlite3* OpenRaw(const std::string& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  return db;
}

std::string QueryText(sqlite3* db, const std::string& sql, int column) {
  sqlite3_stmt* stmt = nullptr;
  std::string text;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    text += std::string(p ? p : "") + "\n";
  }
  sqlite3_finalize(stmt);
  return text;
}

// Layouts a file may have on disk when the program opens it.
struct Layout {
  const char* name;
  const char* sql;  // empty: no file
  int frames;
};
void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

class HistoryLayoutTest : public testing::TestWithParam<Layout> {};

TEST_P(HistoryLayoutTest, RepeatCheckLooksUpTheKeyFirstAndFramesStay) {
  TempFolder folder;
  const std::string path = folder.file("history.sqlite3");
  if (*GetParam().sql) {
    sqlite3* db = OpenRaw(path);
    ASSERT_EQ(sqlite3_exec(db, GetParam().sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  {
    HistoryStore store;
    ASSERT_EQ(store.open(path).state, StoreState::Writable) << store.error();
    EXPECT_EQ(store.frameCount(), GetParam().frames);
    EXPECT_EQ(
        store.store(MakeArrival(Lines(0, 3), "pasted", kDay0 + 12 * kHour, TimeRule::LineTime, Repeats::Possible)), 3);
  }
  sqlite3* db = OpenRaw(path);
  EXPECT_EQ(QueryText(db, "PRAGMA user_version", 0), std::to_string(kSchemaVersion) + "\n");
  // Looked up by the key, never by scanning a time span of frames.
  const std::string plan = QueryText(db,
                                     "EXPLAIN QUERY PLAN SELECT count(*) FROM frames WHERE key = 1 AND "
                                     "received BETWEEN 2 AND 3 AND label = '' AND line = ''",
                                     3);
  EXPECT_NE(plan.find("(key=? AND received>? AND received<?)"), std::string::npos) << plan;
  EXPECT_EQ(QueryText(db, "SELECT count(*) FROM frames", 0), std::to_string(GetParam().frames + 3) + "\n");
  sqlite3_close(db);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, HistoryLayoutTest,
    testing::Values(
        Layout{"none", "", 0},
        Layout{"version2",
               "CREATE TABLE sources(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
               "CREATE TABLE frames(id INTEGER PRIMARY KEY, received INTEGER NOT NULL,"
               " source INTEGER NOT NULL REFERENCES sources(id), key INTEGER NOT NULL,"
               " line TEXT NOT NULL, label TEXT NOT NULL, v0 REAL, v1 REAL, v2 REAL, v3 REAL, v4 REAL, v5 REAL,"
               " v6 REAL, v7 REAL, v8 REAL, v9 REAL, v10 REAL, v11 REAL, v12 REAL, v13 REAL);"
               "CREATE INDEX frames_time ON frames(received, key);"
               "INSERT INTO sources(name) VALUES('pasted');"
               "INSERT INTO frames(received, source, key, line, label, v2) VALUES(0, 1, 5, 'x', '', 4.1),"
               " (1000, 1, 6, 'y', '', 4.2);"
               "PRAGMA user_version=2;",
               2}),
    [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// Two programs opening a history that is not there yet, or that is
// zero-filled (damaged), at the same moment: both end up writing one new
// file, and a damaged one is moved aside once. Repeated, since the
// collision is a matter of timing.
class OpenAtOnceTest : public testing::TestWithParam<bool> {};

TEST_P(OpenAtOnceTest, BothWriteOneFileAndADamagedOneIsMovedAsideOnce) {
  const bool damaged = GetParam();
  for (int trial = 0; trial < 8; ++trial) {
    TempFolder folder;
    const std::string path = folder.file("history.sqlite3");
    if (damaged) std::ofstream(path, std::ios::binary) << std::string(64 * 1024, '\0');
    const auto [a, b] = RunTwoAtOnce([&](int k) {
      HistoryStore store;
      const OpenReport report = store.open(path);
      if (report.state != StoreState::Writable) {
        std::fprintf(stderr, "child %d: %s\n", k, report.error.c_str());
        return 1;
      }
      const Arrival arrival = MakeArrival(Lines(k, 1), "pasted", kDay0, TimeRule::LineTime, Repeats::Impossible);
      if (store.store(arrival) != 1) return 2;
      return report.movedAsideTo.empty() ? 0 : 10;
    });
    ASSERT_EQ(a % 10, 0) << "trial " << trial << ": 1 = not writable, 2 = not stored";
    ASSERT_EQ(b % 10, 0) << "trial " << trial;
    EXPECT_EQ((a + b) / 10, damaged ? 1 : 0) << "trial " << trial << ": files moved aside";
    HistoryStore store;
    const OpenReport report = store.open(path);
    ASSERT_EQ(report.state, StoreState::Writable) << report.error;
    EXPECT_TRUE(report.movedAsideTo.empty());
    EXPECT_EQ(store.frameCount(), 2) << "trial " << trial;
  }
}

INSTANTIATE_TEST_SUITE_P(NewAndDamaged, OpenAtOnceTest, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "ZeroFilled" : "Missing");
});

// Two programs storing two large logs into one history at once: the one
// that waits for the lock keeps all its frames.
TEST(HistorySharingTest, TwoWritersAtOnceKeepEveryFrame) {
  TempFolder folder;
  const std::string path = folder.file("history.sqlite3");
  constexpr int kLines = 20'000;
  const auto [a, b] = RunTwoAtOnce([&](int k) {
    const Arrival arrival =
        MakeArrival(Lines(k * kLines, kLines), "log" + std::to_string(k), kDay0, TimeRule::LineTime, Repeats::Possible);
    HistoryStore store;
    if (store.open(path).state != StoreState::Writable) return 1;
    const int written = store.store(arrival);
    if (written != kLines) std::fprintf(stderr, "child %d: %d written: %s\n", k, written, store.error().c_str());
    return written == kLines ? 0 : 2;
  });
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  HistoryStore store;
  ASSERT_EQ(store.open(path).state, StoreState::Writable);
  EXPECT_EQ(store.frameCount(), 2 * kLines);
}

// Past the file-size limit (ulimit -f) the write fails like any other: the
// program is not ended by SIGXFSZ, and the file keeps what was committed.
TEST(HistoryFileLimitTest, WritePastTheLimitFailsAndKeepsTheFile) {
  TempFolder folder;
  const std::string path = folder.file("history.sqlite3");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HistoryStore store;
    if (store.open(path).state != StoreState::Writable) _exit(1);
    if (store.store(MakeArrival(Lines(0, 100), "pasted", kDay0, TimeRule::LineTime, Repeats::Possible)) != 100)
      _exit(2);
    const rlimit limit{256 * 1024, 256 * 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    const int written =
        store.store(MakeArrival(Lines(100, 20'000), "pasted", kDay0, TimeRule::LineTime, Repeats::Possible));
    _exit(written == -1 && !store.error().empty() ? 0 : 4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  ASSERT_EQ(WEXITSTATUS(status), 0) << "1, 2: no history; 3: no limit; 4: the write did not fail";
  HistoryStore store;
  const OpenReport report = store.open(path);
  ASSERT_EQ(report.state, StoreState::Writable) << report.error;
  EXPECT_TRUE(report.movedAsideTo.empty());
  EXPECT_EQ(store.frameCount() % 4096, 100) << "whole transactions only";
}

}  // namespace
