/*
 * Stores arrivals on the history writer's thread: open() reports a store that is not writable
 * through failed(), and write() turns received text into an arrival and stores its frames,
 * emitting written() with their count. A failed store is closed after its error is read, so each
 * later write returns at once.
 */
#include "ui/history/HistoryWriter.h"

namespace ui {

void HistoryWriter::open(const std::string& path) {
  const history::OpenReport report = store_.open(path);
  if (report.state != history::StoreState::Writable) emit failed(QString::fromStdString(report.error));
}

void HistoryWriter::write(const QByteArray& utf8, const std::string& source, history::Millis at,
                          history::TimeRule rule, history::Repeats repeats) {
  if (store_.state() != history::StoreState::Writable) return;
  const history::Arrival arrival = history::MakeArrival(
      std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), source, at, rule, repeats);
  // An arrival without frames is neither stored nor reported.
  if (arrival.frames.empty()) return;
  const int frames = store_.store(arrival);
  if (frames < 0) {
    const QString error = QString::fromStdString(store_.error());
    store_.close();
    emit failed(error);
    return;
  }
  emit written(frames);
}

}  // namespace ui
