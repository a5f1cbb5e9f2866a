#include "ui/history/HistoryRecorder.h"

#include "settings/SettingsLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace ui {
namespace {
// Long enough for the window to be shown and painted first.
constexpr int kOpenDelayMs = 250;
}  // namespace

HistoryRecorder::HistoryRecorder(QObject* parent) : QObject(parent) {}

QString HistoryRecorder::defaultPath() { return *settings::HistoryPath(std::nullopt, QString()); }

void HistoryRecorder::openSoon(const std::optional<std::string>& setting, const QString& settingsFolder) {
  pending_ = Pending{setting, settingsFolder};
  QTimer::singleShot(kOpenDelayMs, this, &HistoryRecorder::openNow);
}

void HistoryRecorder::openNow() {
  if (!pending_) return;
  const Pending pending = std::move(*pending_);
  pending_.reset();
  const QString status = open(pending.setting, pending.settingsFolder);
  if (!status.isEmpty()) emit this->status(status);
}

QString HistoryRecorder::open(const std::optional<std::string>& setting, const QString& settingsFolder) {
  pending_.reset();
  store_.close();
  const std::optional<QString> chosen = settings::HistoryPath(setting, settingsFolder);
  if (!chosen) return {};
  const QString path = *chosen;
  const history::OpenReport report = store_.open(QFile::encodeName(path).toStdString());
  const QString error = QString::fromStdString(report.error);
  switch (report.state) {
    case history::StoreState::Closed:
      return tr("History off for this run: %1 cannot be written (%2)").arg(path, error);
    case history::StoreState::ReadOnly:
      return tr("History %1 is read-only: %2").arg(path, error);
    case history::StoreState::Writable:
      break;
  }
  if (!report.movedAsideTo.empty())
    return tr("The damaged history was moved to %1; a new one is begun")
        .arg(QFile::decodeName(QByteArray::fromStdString(report.movedAsideTo)));
  return {};
}

void HistoryRecorder::recordPaste(const QString& text, const QDateTime& at) {
  record(text, "pasted", at, history::TimeRule::LineTime, history::Repeats::Possible);
}

void HistoryRecorder::recordFile(const QString& text, const QString& path, const QDateTime& at) {
  record(text, QFileInfo(path).fileName(), at, history::TimeRule::LineTime, history::Repeats::Possible);
}

void HistoryRecorder::recordLive(const QString& lines, const QString& source, const QDateTime& start, bool fromStart) {
  record(lines, source, start, history::TimeRule::ArrivalTime,
         fromStart ? history::Repeats::Possible : history::Repeats::Impossible);
}

void HistoryRecorder::record(const QString& text, const QString& source, const QDateTime& at, history::TimeRule rule,
                             history::Repeats repeats) {
  openNow();
  if (store_.state() != history::StoreState::Writable) return;
  const QByteArray utf8 = text.toUtf8();
  const history::Arrival arrival =
      history::MakeArrival(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                           source.toStdString(), at.toMSecsSinceEpoch(), rule, repeats);
  if (arrival.frames.empty()) return;
  const int written = store_.store(arrival);
  if (written < 0) {
    const QString error = QString::fromStdString(store_.error());
    store_.close();
    emit status(tr("History off for this run: %1").arg(error));
    emit changed();
    return;
  }
  if (written > 0) {
    emit stored(store_.storedIds());
    emit changed();
  }
}

}  // namespace ui
