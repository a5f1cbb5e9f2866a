#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThread>
#include <optional>
#include <string>

#include "history/Arrival.h"
#include "history/HistoryStore.h"

namespace ui {

// Writes the beacon lines that arrive whole into the frame history: pasted,
// opened or dropped logs, followed logs, lines heard or decoded from audio.
// Each way in calls it with the lines, where they came from and when; lines
// typed by hand are never given to it. The lines are decoded and stored on a
// thread of its own (see HistoryWriter), in the order they came; changed()
// follows once they are in. When the history cannot be written it says so
// once in status() and stays off for the run.
class HistoryRecorder : public QObject {
  Q_OBJECT
 public:
  explicit HistoryRecorder(QObject* parent = nullptr);
  // Stores what is still waiting before it ends.
  ~HistoryRecorder() override;

  // The history's file: `setting` (the HISTORY key) when given, relative to
  // `settingsFolder`; "off" turns the history off; otherwise history.sqlite3
  // in the per-user data folder. Returns what the status line should say
  // once, or an empty text.
  QString open(const std::optional<std::string>& setting, const QString& settingsFolder);
  // The same, a moment after the event loop starts (or at the first use
  // before then), so opening a large history does not hold up the window's
  // first paint; what there is to say comes through status().
  void openSoon(const std::optional<std::string>& setting, const QString& settingsFolder);
  static QString defaultPath();

  // A paste into the input box: lines keep their own "HH:MM".
  void recordPaste(const QString& text, const QDateTime& at = QDateTime::currentDateTimeUtc());
  // A log opened or dropped: named after the file.
  void recordFile(const QString& text, const QString& path, const QDateTime& at = QDateTime::currentDateTimeUtc());
  // Lines that arrived live (a followed log, the sound card, an audio
  // file), received at `start`. A source read again `fromStart` may repeat
  // lines already kept; otherwise every line is new.
  void recordLive(const QString& lines, const QString& source, const QDateTime& start, bool fromStart);

  // Blocks until every arrival recorded so far is stored (or the history
  // is off), and delivers their changed() and status() notices.
  void waitForWrites();

  // For reading and deleting, on the window's thread.
  history::HistoryStore& store() {
    openNow();
    return store_;
  }
  bool isOn() {
    openNow();
    return store_.state() != history::StoreState::Closed;
  }

 signals:
  // Frames were written (or deleted through the history window).
  void changed();
  void status(const QString& text);

 private:
  void record(const QString& text, const QString& source, const QDateTime& at, history::TimeRule rule,
              history::Repeats repeats);

  void openNow();
  void writerFailed(const QString& error);

  history::HistoryStore store_;
  QThread thread_;
  class HistoryWriter* writer_;
  bool writing_ = false;  // the writer has the file open
  struct Pending {
    std::optional<std::string> setting;
    QString settingsFolder;
  };
  std::optional<Pending> pending_;  // an open still to be done
};

}  // namespace ui
