// The frame history on temporary databases: what an arrival stores, the
// repeat rules, ranges and passes, export, the layout migration, and files
// that are damaged, unwritable, newer or cut off by a killed process.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TempFolder.h"
#include "history/HistoryStore.h"

namespace {

namespace fs = std::filesystem;
using namespace history;

// A fixed UTC midnight in milliseconds, the base for every time in these tests.
const Millis kDay0 = UtcMidnight(2026, 12, 13);

// An empty time leaves out the label and its space, so the line starts at the "0" field. The test
// then falls back to the arrival time.
std::string Beacon(const std::string& time, double volts) {
  std::ostringstream line;
  line << time << (time.empty() ? "" : " ") << "0 qz9kvx kvlorb4 0 " << volts << "v 0.13a 10.37d eeeeetettte";
  return line.str();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class HistoryStoreTest : public testing::Test {
 protected:
  // Fails the test unless the store opens writable, so each TEST_F body can store at once.
  void SetUp() override { ASSERT_EQ(store.open(path).state, StoreState::Writable) << store.error(); }

  // Returns the number of frames stored. Pasted text takes its time from each line's label, and
  // repeats are looked for.
  int paste(const std::string& text, Millis at) {
    return store.store(MakeArrival(text, "pasted", at, TimeRule::LineTime, Repeats::Possible));
  }

  TempFolder folder;
  // Declared after folder, so folder is built first when this initializer runs.
  std::string path = folder.file("data/history.sqlite3");
  HistoryStore store;
};

// Times come from the HH:MM label on the day of pasteAt (12:34:20). A label later than that, such
// as 23:50, lands on the day before. No label, or an unreadable 99:99, falls back to pasteAt, as
// does every line under ArrivalTime.
TEST(ArrivalTest, ReceivedTimeFollowsTheRuleOfTheSource) {
  const Millis pasteAt = kDay0 + 12 * kHour + 34 * kMinute + 20'000;
  struct Case {
    std::string text;
    TimeRule rule;
    Millis expected;
  } cases[] = {
      {Beacon("12:30", 4.1), TimeRule::LineTime, kDay0 + 12 * kHour + 30 * kMinute},
      {Beacon("12:34", 4.1), TimeRule::LineTime, kDay0 + 12 * kHour + 34 * kMinute},
      // Still to come today: yesterday's.
      {Beacon("23:50", 4.1), TimeRule::LineTime, kDay0 - kDay + 23 * kHour + 50 * kMinute},
      {Beacon("", 4.1), TimeRule::LineTime, pasteAt},
      {"99:99 " + Beacon("", 4.1), TimeRule::LineTime, pasteAt},
      {Beacon("12:30", 4.1), TimeRule::ArrivalTime, pasteAt},
  };
  for (const Case& c : cases) {
    // The appended CR LF and noise line check that the CR is stripped from the stored line and
    // that "noise" yields no frame.
    const Arrival a = MakeArrival(c.text + "\r\nnoise\r\n", "pasted", pasteAt, c.rule, Repeats::Possible);
    ASSERT_EQ(a.frames.size(), 1u) << c.text;
    EXPECT_EQ(IsoUtc(a.frames[0].received), IsoUtc(c.expected)) << c.text;
    EXPECT_EQ(a.frames[0].line, c.text);
  }
}

TEST_F(HistoryStoreTest, StoresRawLineValuesAndAbsenceAndExportsThemWithUtcTimes) {
  // The cut line ends after the volts, so the later values are stored as absent and exported as
  // empty cells.
  const std::string cut = "12:35 1 qz9kvx kvlorb4 2 4.05v";  // no current, temperature or status
  // The cut line's leading 1 is exported as a reset notice (YES), while Beacon's 0 gives NO.
  ASSERT_EQ(paste(Beacon("12:34", 4.19) + "\n" + cut + "\n", kDay0 + 13 * kHour), 2);
  store.close();
  ASSERT_EQ(store.open(path).state, StoreState::Writable);
  EXPECT_EQ(store.frameCount(), 2);

  std::ostringstream csv;
  EXPECT_EQ(store.exportCsv({kDay0, kDay0 + kDay}, csv), 2);
  std::istringstream rows(csv.str());
  std::string header, first, second;
  std::getline(rows, header);
  std::getline(rows, first);
  std::getline(rows, second);
  EXPECT_EQ(header.rfind("Received (UTC),Reset Notice,Satellite Mode,Battery Volt [V],", 0), 0u) << header;
  EXPECT_EQ(first.rfind("2026-12-13T12:34:00Z,NO,", 0), 0u) << first;
  // The 0.13 A of the line shows in this column as 130.
  EXPECT_NE(first.find(",4.19,130,10.37,"), std::string::npos) << first;
  EXPECT_EQ(second.rfind("2026-12-13T12:35:00Z,YES,", 0), 0u) << second;
  EXPECT_NE(second.find(",4.05,,,"), std::string::npos) << second;

  // One list per requested column, in the order asked. Index 1 is column 3, and its value is
  // absent for the cut line.
  const auto samples = store.samples({kDay0, kDay0 + kDay}, {2, 3});
  ASSERT_EQ(samples[1].size(), 2u);
  EXPECT_EQ(samples[1][0].value, 130.0);
  EXPECT_FALSE(samples[1][1].value.has_value());
}

TEST_F(HistoryStoreTest, RepeatRules) {
  // Two equal lines in one minute are two frames.
  const std::string log =
      Beacon("12:34", 4.19) + "\n" + Beacon("", 4.19) + "\n" + Beacon("", 4.19) + "\n" + Beacon("12:40", 4.1) + "\n";
  const Millis afternoon = kDay0 + 15 * kHour;
  // All four lines are stored, the two equal unlabelled lines among them.
  ASSERT_EQ(paste(log, afternoon), 4);
  // Opened again, the same day and the next day: nothing new.
  EXPECT_EQ(paste(log, afternoon + kHour), 0);
  // Another source a day later still matches, so repeats are found across sources and within a
  // day.
  EXPECT_EQ(store.store(MakeArrival(log, "pass.txt", afternoon + kDay, TimeRule::LineTime, Repeats::Possible)), 0);
  // A longer version of the log adds only its new line.
  EXPECT_EQ(paste(log + Beacon("", 4.19) + "\n", afternoon), 1);
  EXPECT_EQ(store.frameCount(), 5);

  // A followed log read again from its start stores nothing twice; lines
  // appended to it are all new, even one equal to the line before.
  const std::string followed = Beacon("16:00", 4.0) + "\n";
  const Millis at = kDay0 + 16 * kHour;
  // Under ArrivalTime the same text an hour later is a repeat, while with Repeats::Impossible an
  // equal line is always new. Two days later lies beyond the repeat window. The total is 5 + 3 =
  // 8.
  EXPECT_EQ(store.store(MakeArrival(followed, "decoder.log", at, TimeRule::ArrivalTime, Repeats::Possible)), 1);
  EXPECT_EQ(store.store(MakeArrival(followed, "decoder.log", at + kHour, TimeRule::ArrivalTime, Repeats::Possible)), 0);
  EXPECT_EQ(store.store(MakeArrival(followed, "decoder.log", at + 1000, TimeRule::ArrivalTime, Repeats::Impossible)),
            1);
  // Beyond the repeat window the same text is another day's frame.
  EXPECT_EQ(store.store(MakeArrival(followed, "decoder.log", at + 2 * kDay, TimeRule::ArrivalTime, Repeats::Possible)),
            1);
  EXPECT_EQ(store.frameCount(), 8);
}

TEST_F(HistoryStoreTest, PassesRangesAndErase) {
  const Millis a = kDay0 + 10 * kHour;
  std::string first, second;
  for (int m = 0; m < 3; ++m) first += Beacon("", 4.0 + m / 10.0) + "\n";
  for (int m = 0; m < 2; ++m) second += Beacon("", 3.9 + m / 10.0) + "\n";
  auto store1 = [&](const std::string& text, Millis t) {
    return store.store(MakeArrival(text, "sound card", t, TimeRule::ArrivalTime, Repeats::Impossible));
  };
  ASSERT_EQ(store1(first, a), 3);
  // kPassPause is the 20 minutes of the comment: a gap equal to it joins the pass, and one more
  // millisecond starts a new one.
  ASSERT_EQ(store1(Beacon("", 4.3), a + kPassPause), 1);  // a pause of exactly 20 min: same pass
  ASSERT_EQ(store1(second, a + 2 * kPassPause + 1), 2);   // over 20 min: a new pass

  // The first pass holds the three frames at a plus the one at a + kPassPause, so it ends there
  // with 4 frames.
  const std::vector<Pass> passes = store.passes();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].start, a);
  EXPECT_EQ(passes[0].end, a + kPassPause);
  EXPECT_EQ(passes[0].frames, 4);
  EXPECT_EQ(passes[1].frames, 2);
  ASSERT_TRUE(store.span());
  EXPECT_EQ(store.span()->to, a + 2 * kPassPause + 1);

  // The frames at a lie before a + 1, and the one at exactly a + kPassPause is counted, so the
  // range end is inclusive.
  EXPECT_EQ(store.samples({a + 1, a + kPassPause}, {2})[0].size(), 1u);
  EXPECT_EQ(store.erase({passes[0].start, passes[0].end}), 4);
  EXPECT_EQ(store.frameCount(), 2);
  EXPECT_EQ(store.passes().size(), 1u);
}

// The samples are reduced to a few points per column that keep each column's lowest and highest
// value. The result is split into runs at breaks, with times strictly increasing inside a run.
TEST(ReduceTest, KeepsExtremesPerColumnAndBreaksBetweenPasses) {
  std::vector<Sample> samples;
  // 1000 samples a second apart into 10 columns; one spike down and one up.
  for (int i = 0; i < 1000; ++i) samples.push_back({i * 1000LL, 5.0});
  samples[123].value = -7.0;
  samples[124].value = 9.0;
  // 1000 samples over 10 columns is 100 per column. Both spikes fall into the second column and
  // must survive, with at most two points per column.
  auto runs = ReduceToColumns(samples, {0, 999'000}, 10);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_LE(runs[0].size(), 20u);
  double lo = 1e9, hi = -1e9;
  for (const Point& p : runs[0]) lo = std::min(lo, p.value), hi = std::max(hi, p.value);
  EXPECT_EQ(lo, -7.0);
  EXPECT_EQ(hi, 9.0);
  for (std::size_t i = 1; i < runs[0].size(); ++i) EXPECT_LT(runs[0][i - 1].t, runs[0][i].t);

  // A pause of over 20 min breaks the line when it leaves a column empty, an
  // absent value always does.
  const std::vector<Sample> twoPasses{{0, 1.0}, {kMinute, 2.0}, {kHour, 3.0}, {kHour + kMinute, 4.0}};
  // With 100 columns of about 36.6 s, the hour gap leaves columns empty, giving 2 runs. With 2
  // columns of 30.5 min, none is empty, giving 1 run.
  EXPECT_EQ(ReduceToColumns(twoPasses, {0, kHour + kMinute}, 100).size(), 2u);
  EXPECT_EQ(ReduceToColumns(twoPasses, {0, kHour + kMinute}, 2).size(), 1u);
  const std::vector<Sample> gap{{0, 1.0}, {1000, std::nullopt}, {2000, 3.0}};
  // The absent value at 1000 splits the line though no time gap is there.
  EXPECT_EQ(ReduceToColumns(gap, {0, 2000}, 100).size(), 2u);
}

TEST(ReduceTest, FramesThatShareTheirMinuteKeepBothValues) {
  // Pasted lines carry only "HH:MM": two frames of one minute have one time.
  const std::vector<Sample> shared{{0, 150.0}, {kMinute, 160.0}, {kMinute, 170.0}, {2 * kMinute, 180.0},
                                   {2 * kMinute, 140.0}};
  const auto runs = ReduceToColumns(shared, {0, 2 * kMinute}, 600);
  ASSERT_EQ(runs.size(), 1u);
  std::vector<double> values;
  for (const Point& p : runs[0]) values.push_back(p.value);
  // All five values stay. At 2 min the expected order puts 140 before 180, though 140 was given
  // after it.
  EXPECT_EQ(values, (std::vector<double>{150.0, 160.0, 170.0, 140.0, 180.0}));
}

TEST(HistoryMigrationTest, Version1FramesComeOverWithKeysAndSources) {
  TempFolder folder;
  const std::string path = folder.file("history.sqlite3");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string values, columns;
    // Version 1 had fourteen value columns, v0 to v13, and kept the source as text, with no key
    // column.
    for (int i = 0; i < 14; ++i) columns += ", v" + std::to_string(i) + " REAL";
    const std::string line = Beacon("12:34", 4.19);
    const std::string sql =
        "CREATE TABLE frames(received INTEGER NOT NULL, source TEXT NOT NULL, line TEXT NOT NULL,"
        " label TEXT NOT NULL" +
        columns +
        ");"
        "INSERT INTO frames(received, source, line, label, v2, v3) VALUES(" +
        std::to_string(kDay0 + 12 * kHour + 34 * kMinute) + ", 'pasted', '" + line +
        "', '12:34', 4.19, NULL);"
        "INSERT INTO frames(received, source, line, label, v2) VALUES(" +
        std::to_string(kDay0 + 14 * kHour) +
        ", 'sound card', 'x', '', 3.5);"
        "PRAGMA user_version=1;";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  HistoryStore store;
  ASSERT_EQ(store.open(path).state, StoreState::Writable) << store.error();
  EXPECT_EQ(store.frameCount(), 2);
  // Column 2 keeps 4.19 and 3.5 across the migration, and the NULL in column 3 stays absent.
  const auto samples = store.samples({kDay0, kDay0 + kDay}, {2, 3});
  ASSERT_EQ(samples[0].size(), 2u);
  EXPECT_EQ(samples[0][0].value, 4.19);
  EXPECT_EQ(samples[0][1].value, 3.5);
  EXPECT_FALSE(samples[1][0].value.has_value());
  // The migrated frame is known by its key: pasting its line again adds nothing.
  EXPECT_EQ(store.store(MakeArrival(Beacon("12:34", 4.19), "pasted", kDay0 + 13 * kHour, TimeRule::LineTime,
                                    Repeats::Possible)),
            0);
  store.close();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  // Read straight from the file after close, to show that opening wrote kSchemaVersion.
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), kSchemaVersion);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

TEST(HistoryFileTest, DamagedFileIsMovedAsideAndANewOneBegun) {
  TempFolder folder;
  const std::string path = folder.file("history.sqlite3");
  struct Case {
    const char* what;
    std::string bytes;
  };
  // A text file, and a database whose pages after the first are overwritten.
  std::string damaged;
  {
    HistoryStore store;
    ASSERT_EQ(store.open(path).state, StoreState::Writable);
    std::string text;
    for (int i = 0; i < 400; ++i) text += Beacon("", 4.0 + i / 1000.0) + "\n";
    // 400 frames make the file large enough that it goes past 8192 bytes, checked below.
    ASSERT_EQ(store.store(MakeArrival(text, "sound card", kDay0, TimeRule::ArrivalTime, Repeats::Impossible)), 400);
    store.close();
    damaged = ReadAll(path);
    fs::remove(path);
    ASSERT_GT(damaged.size(), 8192u);
    // Everything after the first 4096 bytes is overwritten with a pattern, keeping the start of
    // the file intact.
    for (std::size_t i = 4096; i < damaged.size(); ++i) damaged[i] = static_cast<char>(i * 7);
  }
  for (const Case& c : {Case{"text", "12:34 not a database at all\n"}, Case{"damaged", damaged}}) {
    WriteAll(path, c.bytes);
    HistoryStore store;
    const OpenReport report = store.open(path);
    EXPECT_EQ(report.state, StoreState::Writable) << c.what << ": " << report.error;
    ASSERT_FALSE(report.movedAsideTo.empty()) << c.what;
    // The moved-aside copy must hold the exact bytes that were there, and the new store starts
    // empty and writable.
    EXPECT_EQ(ReadAll(report.movedAsideTo), c.bytes) << c.what;
    EXPECT_EQ(store.frameCount(), 0);
    EXPECT_EQ(store.store(MakeArrival(Beacon("", 4.0), "pasted", kDay0, TimeRule::ArrivalTime, Repeats::Possible)), 1);
    store.close();
    fs::remove(path);
    // Both files are removed so the next case starts with no history and no earlier copy.
    fs::remove(report.movedAsideTo);
  }
}

// Root ignores permission bits, so the unwritable places are ones no one
// can write: a folder that is a file, and a database name that is a folder.
TEST(HistoryFileTest, UnwritablePlaceLeavesTheStoreClosed) {
  TempFolder folder;
  WriteAll(folder.file("plain-file"), "x");
  fs::create_directory(folder.file("a-folder"));
  // One path lies below a plain file and one is a folder. Neither can become a database, whatever
  // the permissions.
  for (const std::string& path : {folder.file("plain-file/history.sqlite3"), folder.file("a-folder")}) {
    HistoryStore store;
    const OpenReport report = store.open(path);
    EXPECT_EQ(report.state, StoreState::Closed) << path;
    EXPECT_FALSE(report.error.empty()) << path;
    EXPECT_TRUE(report.movedAsideTo.empty()) << path;
    // A closed store refuses to store (-1) and reports 0 frames. The plain file must be left as it
    // was.
    EXPECT_EQ(store.store(MakeArrival(Beacon("", 4.0), "pasted", kDay0, TimeRule::ArrivalTime, Repeats::Possible)), -1);
    EXPECT_EQ(store.frameCount(), 0);
  }
  EXPECT_EQ(ReadAll(folder.file("plain-file")), "x");
}

// A file without write permission, opened by a user the bits apply to: when
// the test runs as root, a child process becomes "nobody" first.
TEST(HistoryFileTest, WriteProtectedFileLeavesTheStoreClosed) {
  TempFolder folder;
  const std::string path = folder.file("history.sqlite3");
  {
    HistoryStore store;
    ASSERT_EQ(store.open(path).state, StoreState::Writable);
  }
  // The file becomes read-only for everyone, while its folder stays fully open, so only the file's
  // own bits stop the write.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(fs::path(path).parent_path(), fs::perms::all);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed before the user, since after giving up root the group can no longer be
    // changed.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    HistoryStore store;
    const OpenReport report = store.open(path);
    _exit(report.state == StoreState::Closed && !report.error.empty() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not become nobody; 1: the store did not stay closed";
}

TEST(HistoryFileTest, NewerLayoutOpensReadOnly) {
  TempFolder folder;
  const std::string path = folder.file("history.sqlite3");
  {
    HistoryStore store;
    ASSERT_EQ(store.open(path).state, StoreState::Writable);
    ASSERT_EQ(store.store(MakeArrival(Beacon("", 4.0), "pasted", kDay0, TimeRule::ArrivalTime, Repeats::Possible)), 1);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // A user_version above kSchemaVersion marks a newer layout. The store opens read-only, keeps
  // reading its frame, and answers -1 to store and erase.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  HistoryStore store;
  const OpenReport report = store.open(path);
  EXPECT_EQ(report.state, StoreState::ReadOnly);
  EXPECT_NE(report.error.find("newer"), std::string::npos) << report.error;
  EXPECT_EQ(store.frameCount(), 1);
  EXPECT_EQ(store.store(MakeArrival(Beacon("", 4.1), "pasted", kDay0, TimeRule::ArrivalTime, Repeats::Possible)), -1);
  EXPECT_EQ(store.erase({0, kDay0 + kDay}), -1);
  EXPECT_EQ(store.frameCount(), 1);
}

// A child stores arrivals of 500 frames without end and is killed at some
// point, most likely inside a transaction: what it committed is all there,
// and no arrival is there in part.
TEST(HistoryFileTest, ProcessKilledMidTransactionLosesNothingCommitted) {
  TempFolder folder;
  const std::string path = folder.file("history.sqlite3");
  constexpr int kArrival = 500;
  std::string text;
  for (int i = 0; i < kArrival; ++i) text += Beacon("", 4.0 + i / 1000.0) + "\n";

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HistoryStore store;
    if (store.open(path).state != StoreState::Writable) _exit(2);
    // Each arrival is one second later and stores exactly 500 frames, or the child exits with 3.
    for (Millis t = kDay0;; t += 1000) {
      if (store.store(MakeArrival(text, "sound card", t, TimeRule::ArrivalTime, Repeats::Impossible)) != kArrival)
        _exit(3);
      // The parent is signalled after the third arrival (kDay0, +1000, +2000), so at least 1500
      // frames are committed before the kill.
      if (t == kDay0 + 2000 && write(ready[1], "x", 1) != 1) _exit(4);
    }
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child stored nothing";
  close(ready[0]);
  // A random 20 to 50 ms wait moves the kill to different points of a transaction.
  usleep(static_cast<useconds_t>(20'000 + std::rand() % 30'000));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // A signal must have ended the child, not a failed store.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);

  HistoryStore store;
  const OpenReport report = store.open(path);
  ASSERT_EQ(report.state, StoreState::Writable) << report.error;
  EXPECT_TRUE(report.movedAsideTo.empty());
  const int frames = store.frameCount();
  EXPECT_GE(frames, 3 * kArrival);
  // A count that is not a multiple of 500 would mean part of an arrival was kept.
  EXPECT_EQ(frames % kArrival, 0) << frames;
}

}  // namespace
