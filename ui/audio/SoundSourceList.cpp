/*
 * Keeps a copy of the server's sources and rebuilds it in full on every source or server event. A
 * refresh chains two requests on the mainloop's thread: the server info for the default's name,
 * then the source list. publish() hands the result over under mutex_ to readers on any thread.
 * While a refresh runs, busy_ and again_ turn a burst of events into just one more refresh after
 * it. A lost connection publishes an empty list marked not connected.
 */
#include "ui/audio/SoundSourceList.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <algorithm>
#include <utility>

namespace ui {

SoundSourceList::SoundSourceList(QObject* parent)
    : QObject(parent),
      client_({[this](pa_context* context) {
                 pa_context_set_subscribe_callback(context, &SoundSourceList::onEvent, this);
                 const auto mask =
                     static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
                 pa_operation_unref(pa_context_subscribe(context, mask, nullptr, nullptr));
                 // A refresh left in flight on the old connection never ends, so busy_ is cleared
                 // before starting anew.
                 busy_ = false;
                 refresh();
               },
               [this](const QString&) {
                 busy_ = false;
                 publish({}, false);
               }}) {
  client_.start();
}

SoundSourceList::~SoundSourceList() { client_.stop(); }

QList<SoundSource> SoundSourceList::sources() const {
  QMutexLocker lock(&mutex_);
  return sources_;
}

bool SoundSourceList::isConnected() const {
  QMutexLocker lock(&mutex_);
  return connected_;
}

std::optional<SoundSource> SoundSourceList::find(const QString& name) const {
  QMutexLocker lock(&mutex_);
  for (const SoundSource& s : sources_)
    if (s.name == name) return s;
  return std::nullopt;
}

void SoundSourceList::refresh() {
  pa_context* context = client_.context();
  if (context == nullptr) return;
  if (busy_) {
    again_ = true;
    return;
  }
  busy_ = true;
  again_ = false;
  // The default's name first, then every source.
  pa_operation_unref(pa_context_get_server_info(context, &SoundSourceList::onServerInfo, this));
}

void SoundSourceList::onEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* data) {
  static_cast<SoundSourceList*>(data)->refresh();
}

void SoundSourceList::onServerInfo(pa_context* context, const pa_server_info* info, void* data) {
  auto* self = static_cast<SoundSourceList*>(data);
  self->defaultName_ = info != nullptr && info->default_source_name != nullptr
                           ? QString::fromUtf8(info->default_source_name)
                           : QString();
  // Each refresh gathers from empty, so no source from an earlier reply lingers.
  self->gathering_.clear();
  pa_operation_unref(pa_context_get_source_info_list(context, &SoundSourceList::onSourceInfo, self));
}

void SoundSourceList::onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* self = static_cast<SoundSourceList*>(data);
  if (info != nullptr) {
    SoundSource s;
    s.name = QString::fromUtf8(info->name);
    s.description = QString::fromUtf8(info->description);
    s.isDefault = s.name == self->defaultName_;
    s.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
    self->gathering_.append(s);
  }
  // A non-zero eol ends the list, also on error (eol < 0), and then what came so far is published.
  if (eol == 0) return;
  QList<SoundSource> list = std::exchange(self->gathering_, {});
  // Stable: the default moves to the front and the rest keep the server's order.
  std::stable_partition(list.begin(), list.end(), [](const SoundSource& s) { return s.isDefault; });
  self->busy_ = false;
  self->publish(std::move(list), true);
  if (self->again_) self->refresh();
}

void SoundSourceList::publish(QList<SoundSource> list, bool connected) {
  {
    QMutexLocker lock(&mutex_);
    // Sources change often (a stream starts, a volume moves); only what
    // the list shows is news.
    if (list == sources_ && connected == connected_) return;
    sources_ = std::move(list);
    connected_ = connected;
  }
  // Queued to this object's thread, so changed() is emitted there and not on the mainloop's
  // thread.
  QMetaObject::invokeMethod(
      this, [this] { emit changed(); }, Qt::QueuedConnection);
}

QList<SourceEntry> SoundSourceList::menuEntries(const QList<SoundSource>& sources, const QString& chosen) {
  QList<SourceEntry> entries;
  const auto standard = std::find_if(sources.begin(), sources.end(), [](const SoundSource& s) { return s.isDefault; });
  entries.append(
      {standard == sources.end() ? tr("Default") : tr("Default (%1)").arg(standard->description), QString(), true});
  // An empty choice means the default, which is always listed.
  bool chosenIsThere = chosen.isEmpty();
  for (const SoundSource& s : sources) {
    entries.append({s.isDefault ? tr("%1 (default)").arg(s.description) : s.description, s.name, true});
    chosenIsThere = chosenIsThere || s.name == chosen;
  }
  // Example: sources A "Mic" (default) and B "Line" with C chosen give "Default (Mic)", "Mic
  // (default)", "Line", then "C (not connected)" with present false.
  if (!chosenIsThere) entries.append({tr("%1 (not connected)").arg(chosen), chosen, false});
  return entries;
}

}  // namespace ui
