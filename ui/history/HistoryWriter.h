#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <string>

#include "history/Arrival.h"
#include "history/HistoryStore.h"

namespace ui {

// The history's writer, living on a thread of its own with its own
// connection: arrivals are decoded and stored there, so the window answers
// input however large the arrival, and waiting for another program's
// transaction holds up nothing but this thread. Used by HistoryRecorder.
class HistoryWriter : public QObject {
  Q_OBJECT
 public:
  // Runs on the writer's thread.
  void open(const std::string& path);
  void write(const QByteArray& utf8, const std::string& source, history::Millis at, history::TimeRule rule,
             history::Repeats repeats);

 signals:
  void written(int frames);
  // Nothing more is written this run.
  void failed(const QString& error);

 private:
  history::HistoryStore store_;
};

}  // namespace ui
