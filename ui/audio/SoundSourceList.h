#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <optional>

#include "ui/audio/PulseClient.h"

namespace ui {

// A source of the sound server, as the server names and describes it.
struct SoundSource {
  QString name;         // what a capture asks for: "alsa_input.pci-...", "null.monitor"
  QString description;  // what the user reads: "Monitor of Null Output"
  bool isDefault = false;
  bool isMonitor = false;  // hears an output
  bool operator==(const SoundSource& o) const {
    return name == o.name && description == o.description && isDefault == o.isDefault && isMonitor == o.isMonitor;
  }
};

// One entry of a menu of sources: the text, the source name it stands for
// (empty for the server's default) and whether it is there now.
struct SourceEntry {
  QString text;
  QString name;
  bool present = true;
};

// Every source of the sound server, monitors included, the default first.
// It follows sources that come and go and the server itself: while the
// server is away the list is empty, and it fills again once it is back.
class SoundSourceList : public QObject {
  Q_OBJECT
 public:
  explicit SoundSourceList(QObject* parent = nullptr);
  ~SoundSourceList() override;

  QList<SoundSource> sources() const;
  bool isConnected() const;
  std::optional<SoundSource> find(const QString& name) const;

  // A menu of `sources` for a user who chose `chosen` (empty: the default):
  // "Default (DESCRIPTION)" first, then each source by its description, the
  // default's marked "(default)"; a chosen source that is not there comes
  // last as "NAME (not connected)" so the choice stays visible.
  static QList<SourceEntry> menuEntries(const QList<SoundSource>& sources, const QString& chosen);

 signals:
  // The list, or the connection, changed. On the thread that made the list.
  void changed();

 private:
  // On the mainloop's thread, under its lock.
  void refresh();
  static void onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self);
  static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
  static void onSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* self);
  void publish(QList<SoundSource> list, bool connected);

  PulseClient client_;
  bool busy_ = false;   // a refresh is under way
  bool again_ = false;  // and another is due after it
  QString defaultName_;
  QList<SoundSource> gathering_;

  mutable QMutex mutex_;
  QList<SoundSource> sources_;
  bool connected_ = false;
};

}  // namespace ui
