#include "ui/audio/UdpInput.h"

#include <QStringList>
#include <chrono>
#include <vector>

#include "audiofile/UdpAudioReceiver.h"

namespace ui {
namespace {

// How long one wait for packets lasts: stop() is never kept longer.
constexpr int kWaitMs = 200;
// Samples go on in blocks of about 100 ms, as the sound server's do: a
// waterfall row each, and few hand-overs to the decoder.
constexpr double kBlockSeconds = 0.1;
// While the stream flows, its packets (one every 10 ms or so from gqrx)
// gather in the socket's buffer this long between reads: a few wake-ups
// per block instead of one per packet.
constexpr auto kGather = std::chrono::milliseconds(40);
// The status line hears of ignored packets at most this often.
constexpr auto kIgnoredEvery = std::chrono::milliseconds(250);

}  // namespace

UdpInput::UdpInput(const UdpSettings& settings, QObject* parent) : AudioInput(parent), settings_(settings) {}

UdpInput::~UdpInput() { stop(); }

bool UdpInput::start(QString* error) {
  stop();
  audio::UdpEndpoint endpoint;
  if (!settings_.address.isEmpty()) endpoint.address = settings_.address.toStdString();
  endpoint.port = settings_.port;
  try {
    receiver_ = std::make_unique<audio::UdpAudioReceiver>(
        endpoint, audio::UdpAudioFormat{settings_.sampleRate, settings_.channels});
  } catch (const audio::UdpAudioError& e) {
    *error = QString::fromStdString(e.what());
    return false;
  }
  ignored_ = 0;
  ignoredSender_.clear();
  quietBeforeAudio_ = 0;
  resumeTaken_ = true;
  running_ = true;
  thread_ = std::thread([this] { run(); });
  return true;
}

void UdpInput::stop() {
  dropQueued();  // what was queued for the window before now is dropped
  running_ = false;
  if (thread_.joinable()) thread_.join();
  receiver_.reset();
}

QString UdpInput::note() const {
  QStringList notes;
  if (quietBeforeAudio_ > 0) notes << tr("no audio yet for %1 s").arg(quietBeforeAudio_);
  if (ignored_ == 1) notes << tr("ignored 1 packet from %1").arg(ignoredSender_);
  if (ignored_ > 1) notes << tr("ignored %1 packets from %2").arg(ignored_).arg(ignoredSender_);
  return notes.join("; ");
}

void UdpInput::run() {
  const auto block = static_cast<std::size_t>(settings_.sampleRate * kBlockSeconds);
  std::vector<float> pending;
  bool away = false;
  bool heard = false;  // a packet of the sender has come
  int quietSaid = 0;
  long long ignoredSaid = 0;
  auto ignoredAt = std::chrono::steady_clock::now() - kIgnoredEvery;
  while (running_) {
    const std::size_t got = receiver_->receive(pending, kWaitMs);
    if (got > 0 && away) {
      away = false;
      quietSaid = 0;
      resumeTaken_ = false;
      later([this] {
        emit resumed();
        resumeTaken_ = true;
      });
    }
    // A full block, or what came before a pause of the stream.
    if (!pending.empty() && resumeTaken_ && (pending.size() >= block || got == 0)) {
      emit samples(QVector<float>(pending.begin(), pending.end()));
      pending.clear();
    }
    const auto now = std::chrono::steady_clock::now();
    const long long ignored = receiver_->ignoredPackets();
    if (ignored != ignoredSaid && now - ignoredAt >= kIgnoredEvery) {
      ignoredSaid = ignored;
      ignoredAt = now;
      const QString from = QString::fromStdString(receiver_->ignoredSender());
      later([this, ignored, from] {
        ignored_ = ignored;
        ignoredSender_ = from;
        emit noteChanged();
      });
    }
    const int quiet = static_cast<int>(receiver_->secondsWithoutAudio());
    if (got > 0 && !heard) {
      heard = true;
      quietSaid = 0;
      later([this] {
        quietBeforeAudio_ = 0;
        emit noteChanged();
      });
    } else if (got == 0 && quiet >= kQuietSeconds && quiet != quietSaid) {
      quietSaid = quiet;
      if (heard) {
        away = true;
        later([this, quiet] { emit lost(tr("no audio for %1 s").arg(quiet)); });
      } else {
        later([this, quiet] {
          quietBeforeAudio_ = quiet;
          emit noteChanged();
        });
      }
    }
    if (got > 0 && pending.size() < block) std::this_thread::sleep_for(kGather);
  }
}

}  // namespace ui
