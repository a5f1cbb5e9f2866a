#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class QTimer;

#include "telemetry/FrameTable.h"
#include "telemetry/LiveLines.h"

namespace ui {

class MultiLineTextBox;

// The one path by which lines that arrive live (a followed log, a receiver,
// a decoded recording) reach the input box and the frame table. Each line is
// decoded once, on arrival; the box gets only the new lines at its end and
// loses only lines that age out, and the table moves by the same frames. The
// input keeps the newest 100 beacon lines and the newest 100 lines without
// beacon data. After an edit by hand, the next arrival first takes the box's
// whole text (once) and bounds it the same way. Lines that arrive in a
// quick stream are taken together: the first at once, the next ones at most
// every kBatchMs, so a hundred lines a second do not cost a hundred refreshes.
class LiveInput : public QObject {
  Q_OBJECT
 public:
  LiveInput(MultiLineTextBox* box, telemetry::FrameTable& frames, QObject* parent = nullptr);

  static constexpr int kBatchMs = 100;

  // Adds complete lines (any line ends) after the text in the box: at once,
  // or, within kBatchMs of the last lines taken, together with the lines
  // that follow them.
  void append(const QString& completeLines);
  // Takes the lines still waiting now (unless held).
  void flush();
  // Replaces the box's text with these lines: the source began anew. The
  // counts start again from them.
  void restart(const QString& completeLines);

  // Where the next lines come from and when they began (for audio, the
  // transmission's start), as arrived() reports them; kept until set again.
  // Without a start, each arrival's own moment. Lines of a source that
  // `mayRepeat` (a recording decoded again) may have been kept before.
  void setOrigin(const QString& source, const QDateTime& start = {}, bool mayRepeat = false);

  // While held (a parse by hand is showing a box), arriving lines wait;
  // release() applies them once the event loop runs again. Holds nest.
  void hold();
  void release();
  // Forgets lines still waiting.
  void discardWaiting();

  // Since the last restart: lines without beacon data that arrived (blank
  // ones not counted) and beacon lines that aged out.
  int linesWithoutBeacon() const { return linesWithoutBeacon_; }
  int scrolledOut() const { return scrolledOut_; }

 signals:
  // Complete lines as they arrive, before any wait: for the history.
  // `fromStart` when the source began anew and may repeat earlier lines.
  void arrived(const QString& lines, const QString& source, const QDateTime& received, bool fromStart);
  // The box and the table changed; the `removedFrames` oldest frames went.
  void changed(int removedFrames);

 private:
  void apply(const QString& lines, bool restart);
  void applyWaiting();

  MultiLineTextBox* box_;
  telemetry::FrameTable& frames_;
  telemetry::LiveLines lines_;
  bool inStep_ = false;  // the box holds exactly lines_'s text
  int held_ = 0;
  QTimer* batch_;  // runs while lines taken recently keep others waiting
  QString waiting_;
  bool waitingRestart_ = false;
  int linesWithoutBeacon_ = 0;
  int scrolledOut_ = 0;
  QString source_ = QStringLiteral("live");
  QDateTime start_;
  bool mayRepeat_ = false;
};

}  // namespace ui
