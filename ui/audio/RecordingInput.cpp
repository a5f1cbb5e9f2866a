#include "ui/audio/RecordingInput.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include "ui/audio/AudioFileDecoder.h"
#include "ui/shared/Dialogs.h"
#include "ui/shared/ProgramState.h"
#include "ui/shared/StatusLine.h"

namespace ui {

RecordingInput::RecordingInput(QWidget* window, QMenu& fileMenu, StatusLine& status, Dialogs& dialogs,
                               const ProgramState& state)
    : QObject(window),
      window_(window),
      status_(status),
      dialogs_(dialogs),
      state_(state),
      decoder_(new AudioFileDecoder(this)),
      decodeAction_(fileMenu.addAction(tr("Decode Audio File..."))) {
  decodeAction_->setObjectName("decodeAudioAction");
  connect(decodeAction_, &QAction::triggered, this, &RecordingInput::onDecodeTriggered);
  connect(decoder_, &AudioFileDecoder::finished, this, &RecordingInput::onFinished);
}

bool RecordingInput::isActive() const { return decoder_->isDecoding(); }

void RecordingInput::setBlocked(bool blocked) {
  blocked_ = blocked;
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
  lastFolder_ = QFileInfo(path).absolutePath();
  QString error;
  if (!decoder_->start(path, &error)) {
    dialogs_.messageBox(window_, "Error", tr("Cannot decode %1: %2").arg(path, error), Dialogs::Icon::Information);
    return;
  }
  decodeAction_->setEnabled(false);
  emit activeChanged(true);
  status_.showMessage(tr("Decoding %1").arg(path));
}

void RecordingInput::onFinished(const QString& lines, bool cancelled) {
  decodeAction_->setEnabled(!blocked_);
  emit activeChanged(false);
  const QString path = decoder_->path();
  if (cancelled) {
    status_.showMessage(tr("Decoding %1 cancelled").arg(path));
    return;
  }
  const int count = static_cast<int>(lines.count('\n'));
  if (count == 0) {
    status_.showMessage(tr("No transmission heard in %1").arg(path));
    return;
  }
  status_.showMessage(count == 1 ? tr("1 line decoded from %1").arg(path)
                                 : tr("%1 lines decoded from %2").arg(count).arg(path));
  emit decoded(lines, path);
}

}  // namespace ui
