#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <vector>

#include "forward/ForwardQueue.h"
#include "forward/SidsForm.h"
#include "forward/Station.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace forward {

// Sends the frames the queue holds to the station's server, one at a time,
// oldest first, with a growing pause after each failure. The one sender of
// both the window and kvlorb4-morse. Runs on the thread of its event loop.
class Forwarder : public QObject {
  Q_OBJECT
 public:
  struct Pauses {
    std::int64_t first = kFirstPauseMillis;
    std::int64_t cap = kMaxPauseMillis;
    int timeoutMs = static_cast<int>(kTimeoutMillis);
  };

  explicit Forwarder(QObject* parent = nullptr);
  ~Forwarder() override;

  // The station's settings. Frames go out only when they are complete.
  void setStation(const Station& station);
  const Station& station() const { return station_; }
  // Complete settings and a history to forward from.
  bool available() const { return station_.complete() && !historyOff_; }
  // What is missing or wrong in the settings; empty when available().
  QString missingText() const;

  // The history's file (settings::HistoryPath), or an empty path when the
  // history is off. The history store creates it: until it has, this says
  // why it cannot be opened yet, and the first frames stored open it.
  // Returns an error text, or empty.
  QString openHistory(const QString& path);

  // Forwarding on or off (the menu's tick, or --forward). Frames stored
  // while it is off are never sent.
  void setEnabled(bool on);
  bool isEnabled() const { return enabled_; }
  // On, with complete settings and an open history: stored frames are queued.
  bool isActive() const { return enabled_ && available() && queue_.isOpen(); }

  // Frames the history store has just written (HistoryStore::storedIds()).
  void framesStored(const std::vector<std::int64_t>& frameIds);

  // Nothing is being sent and nothing is due before a pause ends.
  bool isIdle() const { return !reply_ && !pumpQueued_; }

  Counts counts() { return queue_.counts(); }
  static QString countsText(const Counts& counts);
  // For a tooltip: "Forwarded 2026-12-13 12:35:01 UTC", "Waiting (2 attempts: ...)", ...
  QString stateText(std::int64_t frameId);
  QString stateTextAt(std::int64_t received);

  // For tests: shorter pauses and timeout.
  void setPauses(const Pauses& pauses) { pauses_ = pauses; }

 signals:
  // The counts changed (countsText(counts()) says them in a line).
  void countsChanged(int forwarded, int waiting, int refused);
  // One line per frame that was sent, refused, given up on or will be tried again.
  void outcome(qint64 frameId, const QString& text);
  // Something the user should know: settings, the history, the address.
  void status(const QString& text);
  // Nothing more to do now (see isIdle()).
  void idle();

 private:
  bool openQueue();
  void schedule();
  void pump();
  void finished();
  void report();

  Station station_;
  ForwardQueue queue_;
  QNetworkAccessManager* network_;
  QNetworkReply* reply_ = nullptr;
  Due sending_;
  QTimer wake_;
  Pauses pauses_;
  std::optional<Counts> reported_;  // the counts countsChanged() gave last
  QString historyPath_;
  bool historyOff_ = false;
  bool enabled_ = false;
  bool pumpQueued_ = false;
};

}  // namespace forward
