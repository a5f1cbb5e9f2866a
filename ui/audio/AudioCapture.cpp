/*
 * Lists Qt's sound inputs and moves the one whose id matches the system default to the front,
 * keeping the others in order.
 */
#include "ui/audio/AudioCapture.h"

namespace ui {

QList<QAudioDevice> AudioCapture::inputs() {
  QList<QAudioDevice> list = QMediaDevices::audioInputs();
  const QAudioDevice standard = QMediaDevices::defaultAudioInput();
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].id() == standard.id()) {
      list.move(i, 0);
      break;
    }
  }
  return list;
}

}  // namespace ui
