#pragma once

#include <QDateTime>
#include <QObject>

#include "ui/input/LiveStatus.h"
#include <QString>

class QAction;
class QMenu;
class QWidget;

namespace ui {

class AudioFileDecoder;
class Dialogs;
class LiveInput;
class StatusLine;
struct ProgramState;

// File > Decode Audio File...: decodes a recording (WAV, FLAC, OGG) on a
// worker thread. Its lines replace the input as they are decoded, through
// the live input, each kept in the history at its transmission's start.
class RecordingInput : public QObject {
  Q_OBJECT
 public:
  RecordingInput(QWidget* window, QMenu& fileMenu, LiveInput& live, StatusLine& status, Dialogs& dialogs,
                 const ProgramState& state);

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

 private:
  void onDecodeTriggered();
  void onLine(const QString& line, const QDateTime& start);
  void onFinished(int lines, bool cancelled);
  void writeStatus();

  QWidget* window_;
  LiveInput& live_;
  StatusLine& status_;
  Dialogs& dialogs_;
  const ProgramState& state_;
  AudioFileDecoder* decoder_;
  QAction* decodeAction_;
  QString lastFolder_;  // the folder of the last recording opened
  bool blocked_ = false;
  bool firstLine_ = false;  // the next line decoded is the recording's first
  QStringList cutLines_;  // lines the recording's end cut off
  LiveCounts counts_;  // since listening or decoding began
};

}  // namespace ui
