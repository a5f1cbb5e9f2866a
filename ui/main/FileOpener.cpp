/*
 * Routes each file the user opens, whether from the menu, by a drop on the input box or through
 * openFile, either to audio decoding (recordingOpened) or to a LogReader that reads it off the
 * window's thread. When the reader finishes, its text replaces the input and is recorded in the
 * history under its path. When it fails, a message box names the path and the reason. A new read
 * drops the one under way, so opening a second log before the first arrives shows only the second.
 */
#include "ui/main/FileOpener.h"

#include <QAction>
#include <QMenu>

#include "ui/audio/AudioFileDecoder.h"
#include "ui/history/HistoryRecorder.h"
#include "ui/main/InputArea.h"
#include "ui/shared/Controls.h"
#include "ui/shared/Dialogs.h"
#include "ui/input/LogReader.h"

namespace ui {

FileOpener::FileOpener(QWidget* window, QMenu& fileMenu, InputArea& input, HistoryRecorder& history,
                       Dialogs& dialogs)
    : QObject(window),
      window_(window),
      input_(input),
      history_(history),
      dialogs_(dialogs),
      reader_(new LogReader(this)) {
  QAction* openAction = fileMenu.addAction("Open");
  openAction->setObjectName("openAction");
  openAction->setShortcut(QKeySequence::Open);
  connect(openAction, &QAction::triggered, this, &FileOpener::onOpenTriggered);
  connect(input_.inputBox(), &MultiLineTextBox::fileDropped, this, &FileOpener::openFile);
  // The text goes into the input first and is then recorded in the history.
  connect(reader_, &LogReader::finished, this, [this](const QString& path, const QString& text) {
    input_.setText(text);
    history_.recordFile(text, path);
  });
  connect(reader_, &LogReader::failed, this, [this](const QString& path, const QString& reason) {
    dialogs_.messageBox(window_, "Error", tr("Cannot open %1: %2").arg(path, reason), Dialogs::Icon::Information);
  });
}

void FileOpener::onOpenTriggered() {
  const QString path =
      dialogs_.openFileName(window_, tr("Open Beacon Log"), tr("Beacon logs (*.txt *.log);;All files (*)"));
  // An empty path from the dialog opens nothing.
  if (!path.isEmpty()) openFile(path);
}

void FileOpener::openFile(const QString& path) {
  // The audio test comes first. Any other path, including a folder or a missing file, goes to the
  // reader, whose failed signal then reports it.
  if (AudioFileDecoder::isAudioFile(path))
    emit recordingOpened(path);
  else
    reader_->read(path);
}

}  // namespace ui
