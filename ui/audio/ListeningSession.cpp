/*
 * Reads and writes the listening choices as the INI group "listening" in the user's config folder.
 * load() starts from a default session and takes each value only when it parses and lies in range,
 * so a missing or damaged entry leaves the default. save() writes every field and returns whether
 * the folder could be made and the file written without error.
 */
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
  // Any value but "udp", including none, leaves the sound server.
  if (file.value("input").toString() == "udp") session.input = Input::Udp;
  session.sourceName = file.value("source").toString();
  session.udp.address = file.value("udp_address").toString();
  bool ok = false;
  const uint port = file.value("udp_port").toUInt(&ok);
  // Port 0 or anything above 65535 keeps the default; "70000" parses but is dropped.
  if (ok && port >= 1 && port <= 65535) session.udp.port = static_cast<quint16>(port);
  const int rate = file.value("udp_rate").toInt(&ok);
  if (ok && rate >= UdpSettings::kLowestRate && rate <= UdpSettings::kHighestRate) session.udp.sampleRate = rate;
  const int channels = file.value("udp_channels").toInt(&ok);
  if (ok && (channels == 1 || channels == 2)) session.udp.channels = channels;
  // Only the exact text "true" turns recording on.
  session.record = file.value("record").toString() == "true";
  const double tone = file.value("held_tone_hz").toDouble(&ok);
  // A missing value reads as 0, below the band, so no tone is held.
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
  file.setValue("udp_address", udp.address);
  file.setValue("udp_port", udp.port);
  file.setValue("udp_rate", udp.sampleRate);
  file.setValue("udp_channels", udp.channels);
  file.setValue("record", record ? "true" : "false");
  file.setValue("held_tone_hz", heldToneHz);
  file.endGroup();
  // Written now, so status() reports any write error.
  file.sync();
  return file.status() == QSettings::NoError;
}

}  // namespace ui
