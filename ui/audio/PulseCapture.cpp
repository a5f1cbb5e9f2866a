/*
 * Captures 48 kHz mono float samples from a sound-server source over a PulseClient connection and
 * hands them on as samples() blocks. start() waits under the mainloop's lock until phase_ leaves
 * Starting. The stream reaching READY and its source info arriving move it to Running; a stream
 * failure, a lost connection or a five-second timeout move it to Failed. While Running, a stream
 * that fails reports lost() through down() and is tried again a second later. After a lost server,
 * PulseClient reconnects, and its ready hook opens a new stream.
 */
#include "ui/audio/PulseCapture.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <cstring>

namespace ui {
namespace {

constexpr int kRetryMs = 1000;
// The server's answer to a connection or a stream; a server that takes
// longer is as good as not there.
constexpr int kStartTimeoutMs = 5000;
// Blocks of 100 ms, the decoder's report interval: few wake-ups of the
// server and of this program, and a waterfall row each.
constexpr pa_usec_t kFragmentUsec = 100 * PA_USEC_PER_MSEC;
constexpr pa_sample_spec kSpec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(PulseCapture::kRate), 1};

}  // namespace

PulseCapture::PulseCapture(const QString& sourceName, QObject* parent)
    : AudioInput(parent),
      name_(sourceName),
      client_({[this](pa_context* context) {
                 // Running with no stream means the server came back after connectionLost(), and
                 // the new connection opens the stream again; Idle or Failed opens nothing.
                 if (phase_ == Phase::Starting || (phase_ == Phase::Running && stream_ == nullptr))
                   connectStream(context);
               },
               [this](const QString& reason) { connectionLost(reason); }}),
      description_(sourceName) {}

PulseCapture::~PulseCapture() { stop(); }

bool PulseCapture::start(QString* error) {
  stop();
  // Set before the mainloop runs: its first hooks see it.
  phase_ = Phase::Starting;
  error_.clear();
  client_.start();
  {
    PulseClient::Lock lock(client_);
    // The timeout acts only while still Starting; a start that succeeded leaves this job to find
    // Running and do nothing.
    client_.after(kStartTimeoutMs, [this] {
      if (phase_ != Phase::Starting) return;
      phase_ = Phase::Failed;
      error_ = tr("the sound server does not answer");
      client_.signal();
    });
    while (phase_ == Phase::Starting) client_.wait();
  }
  if (phase_ == Phase::Running) return true;
  *error = error_;
  stop();
  return false;
}

void PulseCapture::stop() {
  dropQueued();  // what was queued for the window before now is dropped
  if (!client_.isRunning()) return;
  {
    PulseClient::Lock lock(client_);
    dropStream();
    phase_ = Phase::Idle;
    up_ = false;
  }
  // Called after the Lock is released: stopping the mainloop waits for its thread, which needs
  // that lock.
  client_.stop();
}

QString PulseCapture::description() const {
  QMutexLocker lock(&descriptionMutex_);
  return description_;
}

void PulseCapture::connectStream(pa_context* context) {
  dropStream();
  stream_ = pa_stream_new(context, "Beacon decoder", &kSpec, nullptr);
  if (stream_ == nullptr) return streamFailed(client_.lastError());
  pa_stream_set_state_callback(stream_, &PulseCapture::onStreamState, this);
  pa_stream_set_read_callback(stream_, &PulseCapture::onRead, this);
  pa_buffer_attr attr;
  // Every field at (uint32_t)-1 leaves it to the server. Only fragsize is set: 100 ms of float
  // mono at 48 kHz, so 4800 samples or 19200 bytes per fragment.
  std::memset(&attr, 0xff, sizeof attr);  // the server's choice, but for:
  attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUsec, &kSpec));
  // A source chosen by name is never swapped for another: when it goes, the
  // stream ends and the source is waited for.
  const auto flags =
      static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | (name_.isEmpty() ? 0 : PA_STREAM_DONT_MOVE));
  // Kept in a named variable so its pointer stays valid through the call; an empty name passes
  // null for the default source.
  const QByteArray device = name_.toUtf8();
  if (pa_stream_connect_record(stream_, name_.isEmpty() ? nullptr : device.constData(), &attr, flags) < 0)
    streamFailed(client_.lastError());
}

void PulseCapture::dropStream() {
  // Callbacks are cleared before disconnecting, so the TERMINATED state the disconnect brings
  // reaches no streamFailed(), and no read arrives for a stream that is gone.
  if (stream_ == nullptr) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void PulseCapture::onStreamState(pa_stream* stream, void* data) {
  auto* self = static_cast<PulseCapture*>(data);
  switch (pa_stream_get_state(stream)) {
    // READY is not yet up: the source's info is asked for by the device index the server chose,
    // and onSourceInfo() then calls up().
    case PA_STREAM_READY:
      // Its description is what the user knows it by.
      pa_operation_unref(pa_context_get_source_info_by_index(
          pa_stream_get_context(stream), pa_stream_get_device_index(stream), &PulseCapture::onSourceInfo, self));
      break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED: {
      const int code = pa_context_errno(pa_stream_get_context(stream));
      const QString shown = self->name_.isEmpty() ? tr("the default sound source") : self->name_;
      QString reason;
      if (self->phase_ == Phase::Starting)
        reason = code == PA_ERR_NOENTITY ? tr("there is no sound source %1").arg(shown)
                                         : QString::fromUtf8(pa_strerror(code));
      else
        reason = tr("the sound source %1 is no longer there").arg(self->description());
      self->streamFailed(reason);
      break;
    }
    default:
      break;
  }
}

void PulseCapture::onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* self = static_cast<PulseCapture*>(data);
  // eol > 0 with no info only ends the reply; an error (eol < 0) still brings the capture up,
  // named by name_.
  if (info != nullptr)
    self->up(QString::fromUtf8(info->description));
  else if (eol < 0)
    self->up(self->name_);
}

void PulseCapture::onRead(pa_stream* stream, std::size_t, void* data) {
  auto* self = static_cast<PulseCapture*>(data);
  QVector<float> block;
  const void* bytes = nullptr;
  std::size_t size = 0;
  while (pa_stream_peek(stream, &bytes, &size) == 0 && size > 0) {
    const qsizetype at = block.size();
    const auto count = static_cast<qsizetype>(size / sizeof(float));
    block.resize(at + count);
    // A hole (no data) is silence of its length: the clock stays true.
    if (bytes != nullptr)
      std::memcpy(block.data() + at, bytes, static_cast<std::size_t>(count) * sizeof(float));
    else
      std::fill(block.begin() + at, block.end(), 0.0f);
    pa_stream_drop(stream);
  }
  // Until up() has run, blocks are read and thrown away, so nothing is sent while the source's
  // info is pending.
  if (self->up_ && !block.isEmpty()) emit self->samples(block);
}

void PulseCapture::up(const QString& description) {
  // Acts once per READY stream; an info reply that comes after the stream failed or was replaced,
  // or a repeated call, changes nothing.
  if (stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY || up_) return;
  {
    QMutexLocker lock(&descriptionMutex_);
    description_ = description;
  }
  up_ = true;
  if (phase_ == Phase::Starting) {
    phase_ = Phase::Running;
    client_.signal();
  } else if (phase_ == Phase::Running) {
    later([this] { emit resumed(); });
  }
}

void PulseCapture::down(const QString& reason) {
  if (!up_) return;
  up_ = false;
  later([this, reason] { emit lost(reason); });
}

void PulseCapture::streamFailed(const QString& reason) {
  dropStream();
  if (phase_ == Phase::Starting) {
    phase_ = Phase::Failed;
    error_ = reason;
    client_.signal();
    return;
  }
  if (phase_ != Phase::Running) return;
  down(reason);
  // The retry checks everything again a second later. A stream opened meanwhile, a stop, or a
  // context that is not READY leaves the job idle, and the client's ready hook takes over then.
  client_.after(kRetryMs, [this] {
    pa_context* context = client_.context();
    if (phase_ == Phase::Running && stream_ == nullptr && context != nullptr &&
        pa_context_get_state(context) == PA_CONTEXT_READY)
      connectStream(context);
  });
}

void PulseCapture::connectionLost(const QString& reason) {
  // The stream belongs to the lost context and goes with it; PulseClient reconnects, and its ready
  // hook opens the stream again.
  dropStream();
  if (phase_ == Phase::Starting) {
    phase_ = Phase::Failed;
    error_ = tr("cannot reach the sound server (%1)").arg(reason);
    client_.signal();
  } else if (phase_ == Phase::Running) {
    down(tr("the sound server went away (%1)").arg(reason));
  }
}

}  // namespace ui
