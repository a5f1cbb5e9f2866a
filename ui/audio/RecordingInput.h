#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QWidget;

namespace ui {

class AudioFileDecoder;
class Dialogs;
class StatusLine;
struct ProgramState;

// File > Decode Audio File...: decodes a recording (WAV, FLAC, OGG) on a
// worker thread; its lines then go into the input as if pasted.
class RecordingInput : public QObject {
  Q_OBJECT
 public:
  RecordingInput(QWidget* window, QMenu& fileMenu, StatusLine& status, Dialogs& dialogs, const ProgramState& state);

  // Starts decoding `path` (also for a drop or the command line).
  void decode(const QString& path);
  bool isActive() const;
  // Listening runs: no recording can be decoded meanwhile.
  void setBlocked(bool blocked);
  void cancel();
  AudioFileDecoder& decoder() const { return *decoder_; }
  // Where the open dialog starts: the folder of the last recording opened,
  // else where recordings are saved.
  QString startFolder() const;

 signals:
  void activeChanged(bool active);
  // The lines decoded from `path`, each ended by a line feed.
  void decoded(const QString& lines, const QString& path);

 private:
  void onDecodeTriggered();
  void onFinished(const QString& lines, bool cancelled);

  QWidget* window_;
  StatusLine& status_;
  Dialogs& dialogs_;
  const ProgramState& state_;
  AudioFileDecoder* decoder_;
  QAction* decodeAction_;
  QString lastFolder_;  // the folder of the last recording opened
  bool blocked_ = false;
};

}  // namespace ui
