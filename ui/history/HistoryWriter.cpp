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
  if (arrival.frames.empty()) return;
  const int frames = store_.store(arrival);
  // Frames of the transactions that went through are kept, even when a
  // later one failed: they may be forwarded.
  const std::vector<std::int64_t>& ids = store_.storedIds();
  if (!ids.empty()) emit written(QVector<qint64>(ids.begin(), ids.end()));
  if (frames < 0) {
    const QString error = QString::fromStdString(store_.error());
    store_.close();
    emit failed(error);
  }
}

}  // namespace ui
