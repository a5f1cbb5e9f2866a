// Reading a log named or dropped for opening, whatever the path names: a
// file, a folder, a device without end, a pipe (with or without a writer);
// the window's event loop runs on meanwhile.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <thread>

#include "ui/input/LogReader.h"
#include "ui/shared/TextFiles.h"

namespace {

const QString kLine = "12:34 0 qz9kvx kvlorb4 0 4.14v 0.13a 10.37d eeeeetettte\n";

struct Outcome {
  bool finished = false;
  QString text;
  QString reason;
};

// Reads `path`; the event loop must handle a timer before the read ends.
Outcome Read(ui::LogReader& reader, const QString& path, bool* loopRan = nullptr) {
  Outcome outcome;
  bool done = false;
  QObject::connect(&reader, &ui::LogReader::finished, [&](const QString&, const QString& text) {
    outcome = {true, text, {}};
    done = true;
  });
  QObject::connect(&reader, &ui::LogReader::failed, [&](const QString&, const QString& reason) {
    outcome = {false, {}, reason};
    done = true;
  });
  reader.read(path);
  if (loopRan) QTimer::singleShot(0, [loopRan] { *loopRan = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << path.toStdString();
  return outcome;
}

TEST(LogReaderTest, FilesFoldersAndDevices) {
  QTemporaryDir dir;
  QFile file(dir.filePath("pass.log"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(kLine.toUtf8());
  file.close();
  struct Case {
    QString path;
    bool finished;
    QString textOrReason;
  } cases[] = {
      {dir.filePath("pass.log"), true, kLine},
      {dir.path(), false, "it is a folder"},
      {dir.filePath("missing.log"), false, "No such file or directory"},
      {"/dev/null", true, ""},
      // Without end: refused at the limit, not read until memory runs out.
      {"/dev/zero", false, "it is larger than 16 MiB"},
  };
  for (const Case& c : cases) {
    ui::LogReader reader;
    const Outcome got = Read(reader, c.path);
    EXPECT_EQ(got.finished, c.finished) << c.path.toStdString();
    EXPECT_EQ(c.finished ? got.text : got.reason, c.textOrReason) << c.path.toStdString();
  }
}

// A pipe is read like standard input, until its writer closes it, while
// the window goes on; a pipe nobody writes to is dropped at once when the
// reader is told to stop or ends.
TEST(LogReaderTest, APipeIsReadToItsEndWithoutHoldingUpTheWindow) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("decoder.fifo");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  std::thread writer([&] {
    std::ofstream out(QFile::encodeName(fifo).toStdString());  // waits for the reader
    for (int i = 0; i < 3; ++i) out << kLine.toStdString() << std::flush;
  });
  ui::LogReader reader;
  bool loopRan = false;
  const Outcome got = Read(reader, fifo, &loopRan);
  writer.join();
  EXPECT_TRUE(loopRan);
  EXPECT_TRUE(got.finished) << got.reason.toStdString();
  EXPECT_EQ(got.text, kLine + kLine + kLine);

  // Nobody writes: reading waits without blocking, and stops when told.
  QSignalSpy finished(&reader, &ui::LogReader::finished);
  QSignalSpy failed(&reader, &ui::LogReader::failed);
  reader.read(fifo);
  QTest::qWait(50);
  EXPECT_TRUE(reader.isReading());
  reader.cancel();
  EXPECT_FALSE(reader.isReading());
  QTest::qWait(20);
  EXPECT_EQ(finished.count() + failed.count(), 0);
  reader.read(fifo);  // and the reader's end drops it too
}

// The window's own read refuses a pipe (it would wait for the writer) and
// stops a device without end at the limit.
TEST(LogReaderTest, ReadOnTheCallersThreadNeverWaitsOrRunsAway) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("decoder.fifo");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const auto& [path, reason] : {std::pair<QString, QString>{fifo, "it is a pipe"},
                                     std::pair<QString, QString>{"/dev/zero", "it is larger than 16 MiB"}}) {
    QString error;
    EXPECT_FALSE(ui::ReadBeaconLog(path, &error).has_value()) << path.toStdString();
    EXPECT_EQ(error, reason);
  }
}

}  // namespace
