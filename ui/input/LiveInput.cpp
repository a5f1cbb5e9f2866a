#include "ui/input/LiveInput.h"

#include <QScrollBar>
#include <QTimer>
#include <string_view>
#include <utility>

#include "ui/shared/Controls.h"

namespace ui {
namespace {

// What the box would turn the text into: its plain text has these as line
// ends and spaces, and the lines decoded must be the lines it shows.
QByteArray AsBoxText(QString text) {
  for (QChar& c : text) {
    switch (c.unicode()) {
      case 0xfdd0:
      case 0xfdd1:
      case QChar::ParagraphSeparator:
      case QChar::LineSeparator:
        c = u'\n';
        break;
      case QChar::Nbsp:
        c = u' ';
        break;
      default:
        break;
    }
  }
  return text.toUtf8();
}

std::string_view View(const QByteArray& bytes) { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

LiveInput::LiveInput(MultiLineTextBox* box, telemetry::FrameTable& frames, QObject* parent)
    : QObject(parent), box_(box), frames_(frames), batch_(new QTimer(this)) {
  batch_->setSingleShot(true);
  batch_->setInterval(kBatchMs);
  connect(batch_, &QTimer::timeout, this, &LiveInput::applyWaiting);
  // An edit by hand: the next arrival starts from the box's text.
  connect(box_, &MultiLineTextBox::changed, this, [this] { inStep_ = false; });
}

void LiveInput::setOrigin(const QString& source, const QDateTime& start, bool mayRepeat) {
  source_ = source;
  start_ = start;
  mayRepeat_ = mayRepeat;
}

void LiveInput::append(const QString& completeLines) {
  emit arrived(completeLines, source_, start_.isValid() ? start_ : QDateTime::currentDateTimeUtc(), mayRepeat_);
  if (held_ > 0 || batch_->isActive()) {
    waiting_ += completeLines;
    return;
  }
  apply(completeLines, false);
  batch_->start();
}

void LiveInput::flush() {
  batch_->stop();
  applyWaiting();
}

void LiveInput::restart(const QString& completeLines) {
  emit arrived(completeLines, source_, start_.isValid() ? start_ : QDateTime::currentDateTimeUtc(), true);
  if (held_ > 0) {
    waiting_ = completeLines;
    waitingRestart_ = true;
    return;
  }
  waiting_.clear();
  apply(completeLines, true);
  batch_->start();
}

void LiveInput::hold() { ++held_; }

void LiveInput::release() {
  if (held_ > 0) --held_;
  if (held_ == 0 && (waitingRestart_ || !waiting_.isEmpty())) QTimer::singleShot(0, this, &LiveInput::applyWaiting);
}

void LiveInput::applyWaiting() {
  if (held_ > 0 || (!waitingRestart_ && waiting_.isEmpty())) return;
  const QString lines = std::exchange(waiting_, QString());
  apply(lines, std::exchange(waitingRestart_, false));
  batch_->start();
}

void LiveInput::discardWaiting() {
  waiting_.clear();
  waitingRestart_ = false;
}

void LiveInput::apply(const QString& lines, bool restart) {
  const QByteArray utf8 = AsBoxText(lines);
  int removed = 0;      // frames that were in the table
  int scrolledOut = 0;  // beacon lines that went, shown or not
  if (restart || !inStep_) {
    // The whole box is written once: from the new start, or from the text
    // as edited by hand followed by the new lines.
    if (restart) {
      linesWithoutBeacon_ = 0;
      scrolledOut_ = 0;
    }
    lines_.clear();
    if (!restart) {
      const telemetry::LiveLines::Change typed = lines_.append(View(box_->text().toUtf8()));
      removed += typed.removedFrames;
      scrolledOut += typed.removedBeaconLines;
    }
    const telemetry::LiveLines::Change change = lines_.append(View(utf8));
    removed += change.removedFrames;
    scrolledOut += change.removedBeaconLines;
    linesWithoutBeacon_ += change.linesWithoutBeacon;
    box_->setTextQuietly(FromUtf8(lines_.text()));
    frames_.clear();
    for (const telemetry::TelemetryFrame& frame : lines_.frames()) frames_.append(frame);
    inStep_ = true;
  } else {
    const telemetry::LiveLines::Change change = lines_.append(View(utf8));
    removed = change.removedFrames;
    scrolledOut = change.removedBeaconLines;
    linesWithoutBeacon_ += change.linesWithoutBeacon;
    for (const telemetry::LiveLines::Edit& edit : change.edits) {
      if (edit.kind == telemetry::LiveLines::Edit::Kind::Remove)
        box_->removeLineQuietly(edit.line);
      else
        box_->replaceLineQuietly(edit.line, FromUtf8(edit.text));
    }
    // The box ends in a line end, so the new lines go on lines of their own.
    box_->appendQuietly(FromUtf8(change.appended));
    frames_.removeFirst(change.removedFrames);
    for (const telemetry::TelemetryFrame& frame : change.newFrames) frames_.append(frame);
  }
  scrolledOut_ += scrolledOut;
  box_->verticalScrollBar()->setValue(box_->verticalScrollBar()->maximum());
  emit changed(removed);
}

}  // namespace ui
