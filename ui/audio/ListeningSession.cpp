#include "ui/audio/ListeningSession.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace ui {
namespace {

// The decoder's band: a held tone outside it is a damaged file.
constexpr double kLowestToneHz = 300.0;
constexpr double kHighestToneHz = 1500.0;

}  // namespace

QString ListeningSession::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kvlorb4-cw/listening.ini";
}

ListeningSession ListeningSession::load(const QString& path) {
  ListeningSession session;
  QSettings file(path, QSettings::IniFormat);
  file.beginGroup("listening");
  if (file.value("input").toString() == "udp") session.input = Input::Udp;
  session.sourceName = file.value("source").toString();
  session.udpAddress = file.value("udp_address").toString();
  bool ok = false;
  const uint port = file.value("udp_port").toUInt(&ok);
  if (ok && port >= 1 && port <= 65535) session.udpPort = static_cast<quint16>(port);
  session.record = file.value("record").toString() == "true";
  const double tone = file.value("held_tone_hz").toDouble(&ok);
  if (ok && tone >= kLowestToneHz && tone <= kHighestToneHz) session.heldToneHz = tone;
  return session;
}

bool ListeningSession::save(const QString& path) const {
  // QSettings makes the file, not its folder.
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSettings file(path, QSettings::IniFormat);
  file.beginGroup("listening");
  file.setValue("input", input == Input::Udp ? "udp" : "sound-server");
  file.setValue("source", sourceName);
  file.setValue("udp_address", udpAddress);
  file.setValue("udp_port", udpPort);
  file.setValue("record", record ? "true" : "false");
  file.setValue("held_tone_hz", heldToneHz);
  file.endGroup();
  file.sync();
  return file.status() == QSettings::NoError;
}

}  // namespace ui
