/*
 * Chooses the history file and passes recorded lines to a HistoryWriter living on thread_, through
 * queued calls that run one at a time in call order. store_ stays on the caller's thread for
 * reading. The writer opens the file only after store_ has opened it writable, and writing_ gates
 * every record. openSoon defers the open, but record, store() and isOn() each run openNow first,
 * so no line is passed on before the file is chosen.
 */
#include "ui/history/HistoryRecorder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include "settings/SettingsLoader.h"
#include "ui/history/HistoryWriter.h"

namespace ui {
namespace {
// Long enough for the window to be shown and painted first.
constexpr int kOpenDelayMs = 250;
}  // namespace

HistoryRecorder::HistoryRecorder(QObject* parent) : QObject(parent), writer_(new HistoryWriter) {
  writer_->moveToThread(&thread_);
  // The writer has no parent, so deleteLater removes it once the thread ends.
  connect(&thread_, &QThread::finished, writer_, &QObject::deleteLater);
  connect(writer_, &HistoryWriter::written, this, [this](const QVector<qint64>& ids) {
    emit stored(std::vector<std::int64_t>(ids.begin(), ids.end()));
    emit changed();
  });
  connect(writer_, &HistoryWriter::failed, this, &HistoryRecorder::writerFailed);
  thread_.setObjectName("history writer");
  thread_.start();
}

HistoryRecorder::~HistoryRecorder() {
  // Queued after the writes still waiting, so those are stored first.
  QThread* thread = &thread_;
  QMetaObject::invokeMethod(writer_, [thread] { thread->quit(); }, Qt::QueuedConnection);
  thread_.wait();
}

void HistoryRecorder::waitForWrites() {
  // Returns only after the writer thread has run everything queued before it, so it must not be
  // called on that thread. The written and failed notices this posted back are then delivered here
  // at once.
  QMetaObject::invokeMethod(writer_, [] {}, Qt::BlockingQueuedConnection);
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void HistoryRecorder::writerFailed(const QString& error) {
  // Only the first failure is reported: writing_ then stays false until the next open, and record
  // drops every line.
  if (!writing_) return;
  writing_ = false;
  store_.close();
  emit status(tr("History off for this run: %1").arg(error));
  emit changed();
}

QString HistoryRecorder::defaultPath() { return *settings::HistoryPath(std::nullopt, QString()); }

void HistoryRecorder::openSoon(const std::optional<std::string>& setting, const QString& settingsFolder) {
  // A second call before the timer fires replaces the setting. An open or record in between
  // consumes pending_, and the timer then finds nothing to do.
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
  // Any earlier file is closed and writing stopped before the new choice, even when the new open
  // fails.
  store_.close();
  writing_ = false;
  const std::optional<QString> chosen = settings::HistoryPath(setting, settingsFolder);
  if (!chosen) return {};
  const QString path = *chosen;
  const history::OpenReport report = store_.open(QFile::encodeName(path).toStdString());
  const QString error = QString::fromStdString(report.error);
  switch (report.state) {
    case history::StoreState::Closed:
      return tr("History off for this run: %1: %2").arg(path, error);
    case history::StoreState::ReadOnly:
      // A read-only history stays open for reading, so isOn is true, but nothing is written.
      return tr("History %1 is read-only: %2").arg(path, error);
    case history::StoreState::Writable:
      break;
  }
  // The layout is ready: the writer's own open finds it so.
  writing_ = true;
  const std::string file = store_.path();
  // The writer gets the path store_ resolved, queued behind any earlier call.
  QMetaObject::invokeMethod(writer_, [writer = writer_, file] { writer->open(file); }, Qt::QueuedConnection);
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
  // The text is copied as UTF-8 into the queued call, so the caller's string may change right
  // after.
  if (!writing_) return;
  QMetaObject::invokeMethod(
      writer_,
      [writer = writer_, utf8 = text.toUtf8(), name = source.toStdString(), t = at.toMSecsSinceEpoch(), rule,
       repeats] { writer->write(utf8, name, t, rule, repeats); },
      Qt::QueuedConnection);
}

}  // namespace ui
