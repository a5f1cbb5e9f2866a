#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <algorithm>

#include "ui/input/LiveInput.h"

namespace ui {

// The status line of a live source: what it is, then what it has counted.
inline QString LiveStatus(const QString& source, int scrolledOut, int noise) {
  QStringList counted;
  if (scrolledOut == 1)
    counted << QCoreApplication::translate("LiveStatus", "1 older frame scrolled out");
  else if (scrolledOut > 1)
    counted << QCoreApplication::translate("LiveStatus", "%1 older frames scrolled out").arg(scrolledOut);
  if (noise == 1)
    counted << QCoreApplication::translate("LiveStatus", "1 line without beacon data");
  else if (noise > 1)
    counted << QCoreApplication::translate("LiveStatus", "%1 lines without beacon data").arg(noise);
  return counted.isEmpty() ? source : source + ": " + counted.join(", ");
}

// What the status line adds for lines an input's end cut off ("12:34").
inline QString CutLinesNote(const QStringList& labels) {
  if (labels.isEmpty()) return {};
  return labels.size() == 1
             ? QCoreApplication::translate("LiveStatus", "; the line of %1 was cut off, its unfinished value left out")
                   .arg(labels.front())
             : QCoreApplication::translate("LiveStatus", "; the lines of %1 were cut off, their unfinished values left out")
                   .arg(labels.join(", "));
}

// What a live source has counted since it began: the live input counts
// from its last restart, and hand edits restart it.
class LiveCounts {
 public:
  void begin(const LiveInput& live) {
    noiseBase_ = live.linesWithoutBeacon();
    scrolledBase_ = live.scrolledOut();
  }
  int noise(const LiveInput& live) const { return std::max(0, live.linesWithoutBeacon() - noiseBase_); }
  int scrolledOut(const LiveInput& live) const { return std::max(0, live.scrolledOut() - scrolledBase_); }
  QString status(const QString& source, const LiveInput& live) const {
    return LiveStatus(source, scrolledOut(live), noise(live));
  }

 private:
  int noiseBase_ = 0;
  int scrolledBase_ = 0;
};

}  // namespace ui
