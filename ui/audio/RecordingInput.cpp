/*
 * Adds the Decode Audio File action and drives one AudioFileDecoder at a time, feeding its lines
 * into the live input and keeping the status line current. decode() starts the decoder and turns
 * the action off. The decoder's lines first restart and then extend the input, cut labels are
 * collected, and finished writes the summary and turns the action back on. Listening blocks
 * decoding through setBlocked(), and while a decode runs each change of the live input rewrites
 * the status.
 */
#include "ui/audio/RecordingInput.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <algorithm>
#include <utility>

#include "ui/audio/AudioFileDecoder.h"
#include "ui/input/LiveInput.h"
#include "ui/input/LiveStatus.h"
#include "ui/shared/Dialogs.h"
#include "ui/shared/ProgramState.h"
#include "ui/shared/StatusLine.h"

namespace ui {

RecordingInput::RecordingInput(QWidget* window, QMenu& fileMenu, LiveInput& live, StatusLine& status,
                               Dialogs& dialogs, const ProgramState& state)
    : QObject(window),
      window_(window),
      live_(live),
      status_(status),
      dialogs_(dialogs),
      state_(state),
      decoder_(new AudioFileDecoder(this)),
      decodeAction_(fileMenu.addAction(tr("Decode Audio File..."))) {
  decodeAction_->setObjectName("decodeAudioAction");
  connect(decodeAction_, &QAction::triggered, this, &RecordingInput::onDecodeTriggered);
  connect(decoder_, &AudioFileDecoder::line, this, &RecordingInput::onLine);
  // Cut labels are only collected here; CutLinesNote() reports them once, at the end.
  connect(decoder_, &AudioFileDecoder::lineCut, this, [this](const QString& label) { cutLines_ << label; });
  connect(decoder_, &AudioFileDecoder::finished, this, &RecordingInput::onFinished);
  connect(&live_, &LiveInput::changed, this, [this] {
    if (isActive()) writeStatus();
  });
}

bool RecordingInput::isActive() const { return decoder_->isDecoding(); }

void RecordingInput::setBlocked(bool blocked) {
  blocked_ = blocked;
  // A decode under way keeps the action off; onFinished() turns it back on unless listening blocks
  // it.
  decodeAction_->setEnabled(!blocked && !isActive());
}

void RecordingInput::cancel() { decoder_->cancel(); }

QString RecordingInput::startFolder() const {
  if (!lastFolder_.isEmpty()) return lastFolder_;
  return QString::fromStdString(state_.imagePath);
}

void RecordingInput::onDecodeTriggered() {
  if (blocked_ || isActive()) return;
  const QString path =
      dialogs_.openFileName(window_, tr("Decode Audio File"), AudioFileDecoder::fileFilter(), startFolder());
  // An empty path means the dialog was cancelled.
  if (!path.isEmpty()) decode(path);
}

void RecordingInput::decode(const QString& path) {
  if (blocked_) {
    status_.showMessage(tr("Stop listening before decoding a recording"));
    return;
  }
  if (isActive()) {
    status_.showMessage(tr("Still decoding %1").arg(decoder_->path()));
    return;
  }
  // Remembered even when the decoder cannot start, so the next dialog opens in that folder.
  lastFolder_ = QFileInfo(path).absolutePath();
  QString error;
  if (!decoder_->start(path, &error)) {
    dialogs_.messageBox(window_, "Error", tr("Cannot decode %1: %2").arg(path, error), Dialogs::Icon::Information);
    return;
  }
  decodeAction_->setEnabled(false);
  firstLine_ = true;
  cutLines_.clear();
  // The counts start again from the live input as it is now, so noise() in onFinished() is
  // measured from here.
  counts_.begin(live_);
  emit activeChanged(true);
  writeStatus();
}

void RecordingInput::onLine(const QString& line, const QDateTime& start) {
  // Decoded again, a recording gives the same lines: the history keeps them once.
  live_.setOrigin(QFileInfo(decoder_->path()).fileName(), start, true);
  // The first line replaces the input, as opening a log does; a recording
  // in which nothing is heard leaves the input as it was.
  if (std::exchange(firstLine_, false))
    live_.restart(line);
  else
    live_.append(line);
}

void RecordingInput::writeStatus() {
  status_.showMessage(counts_.status(tr("Decoding %1").arg(decoder_->path()), live_));
}

void RecordingInput::onFinished(int count, bool cancelled) {
  // What is still waiting in the live input goes in now, before the status.
  live_.flush();
  decodeAction_->setEnabled(!blocked_);
  emit activeChanged(false);
  const QString path = decoder_->path();
  // Example: cancelled after 3 lines gives "Decoding a.wav cancelled after 3 lines"; no noise
  // count or cut note is added.
  if (cancelled) {
    status_.showMessage(count == 0   ? tr("Decoding %1 cancelled").arg(path)
                        : count == 1 ? tr("Decoding %1 cancelled after 1 line").arg(path)
                                     : tr("Decoding %1 cancelled after %2 lines").arg(path).arg(count));
    return;
  }
  if (count == 0) {
    status_.showMessage(tr("No transmission heard in %1").arg(path));
    return;
  }
  // For 4 lines, 1 of them noise: "4 lines decoded from a.wav, 1 without beacon data", followed by
  // the note on lines cut off at the end.
  const int noise = counts_.noise(live_);
  QString done = count == 1 ? tr("1 line decoded from %1").arg(path) : tr("%1 lines decoded from %2").arg(count).arg(path);
  if (noise > 0) done += noise == 1 ? tr(", 1 without beacon data") : tr(", %1 without beacon data").arg(noise);
  status_.showMessage(done + CutLinesNote(cutLines_));
}

}  // namespace ui
