#pragma once

#include <QString>
#include <QtGlobal>

#include "ui/shared/UdpSettings.h"

namespace ui {

// What the user chose for listening, kept across restarts: the input (a
// source of the sound server by its name, or a UDP port with the stream's
// rate and channels), "Record the pass" and a held tone. It lives in the
// per-user settings folder, beside the per-user conf.ini, as Qt's INI file
// listening.ini; conf.ini stays the user's own, never written by the
// program.
class ListeningSession {
 public:
  enum class Input { SoundServer, Udp };

  Input input = Input::SoundServer;
  QString sourceName;  // empty: the sound server's default source
  UdpSettings udp;
  bool record = false;
  double heldToneHz = 0.0;  // 0: the decoder finds the tone

  // $XDG_CONFIG_HOME/kvlorb4-cw/listening.ini (usually ~/.config/...).
  static QString defaultPath();
  // What was saved at `path`; the defaults for a missing file, and for each
  // value that is missing or out of range.
  static ListeningSession load(const QString& path = defaultPath());
  // False when the file cannot be written.
  bool save(const QString& path = defaultPath()) const;

  bool operator==(const ListeningSession& o) const {
    return input == o.input && sourceName == o.sourceName && udp == o.udp &&
           record == o.record && heldToneHz == o.heldToneHz;
  }
};

}  // namespace ui
