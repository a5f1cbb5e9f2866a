/*
 * Owns a libpulse threaded mainloop and one context on it, and turns the context's states into the
 * owner's ready and lost hooks. After a loss, a timer job from after() calls connect() again,
 * which drops the failed context and makes a new one. Each timer job is owned by its time event
 * and freed whether it ran or the mainloop was freed first.
 */
#include "ui/audio/PulseClient.h"

#include <utility>

namespace ui {
namespace {

constexpr int kReconnectMs = 1000;
constexpr char kClientName[] = "kvlorb4-cw";

// Boxes the job so it can travel as the time event's userdata.
struct Job {
  std::function<void()> run;
};

void RunJob(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* data) {
  // One shot: the event, and with it the job, goes before the job runs.
  const std::function<void()> run = std::move(static_cast<Job*>(data)->run);
  api->time_free(event);
  run();
}

void FreeJob(pa_mainloop_api*, pa_time_event*, void* data) { delete static_cast<Job*>(data); }

}  // namespace

PulseClient::PulseClient(Hooks hooks) : hooks_(std::move(hooks)) {}

PulseClient::~PulseClient() { stop(); }

PulseClient::Lock::Lock(const PulseClient& client) : loop_(client.loop_) {
  if (loop_ != nullptr) pa_threaded_mainloop_lock(loop_);
}

PulseClient::Lock::~Lock() {
  if (loop_ != nullptr) pa_threaded_mainloop_unlock(loop_);
}

void PulseClient::start() {
  if (loop_ != nullptr) return;
  loop_ = pa_threaded_mainloop_new();
  pa_threaded_mainloop_set_name(loop_, "pulse");
  pa_threaded_mainloop_start(loop_);
  // connect() runs under the lock because the mainloop's thread is already going.
  Lock lock(*this);
  connect();
}

void PulseClient::stop() {
  if (loop_ == nullptr) return;
  pa_threaded_mainloop_stop(loop_);
  // The thread has ended: the context can go without the lock. Pending
  // jobs are freed with the mainloop.
  dropContext();
  pa_threaded_mainloop_free(loop_);
  loop_ = nullptr;
  reconnectDue_ = false;
}

void PulseClient::connect() {
  dropContext();
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), kClientName);
  pa_context_set_state_callback(context_, &PulseClient::onState, this);
  // No autospawn: a server this program started would hear nothing.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    // Read before dropContext(), since lastError() needs the context.
    const QString reason = lastError();
    dropContext();
    if (hooks_.lost) hooks_.lost(reason);
    reconnectLater();
  }
}

void PulseClient::reconnectLater() {
  if (reconnectDue_) return;
  reconnectDue_ = true;
  after(kReconnectMs, [this] {
    reconnectDue_ = false;
    connect();
  });
}

void PulseClient::dropContext() {
  if (context_ == nullptr) return;
  // Callbacks go before the disconnect, so the disconnect reports no TERMINATED state to onState()
  // and sends no stale subscription event.
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_set_subscribe_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
}

void PulseClient::onState(pa_context* context, void* data) {
  auto* self = static_cast<PulseClient*>(data);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      if (self->hooks_.ready) self->hooks_.ready(context);
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
      const QString reason = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
      // The context is dropped outside its own callback, with the new try.
      pa_context_set_state_callback(context, nullptr, nullptr);
      if (self->hooks_.lost) self->hooks_.lost(reason);
      self->reconnectLater();
      break;
    }
    default:
      break;
  }
}

void PulseClient::after(int ms, std::function<void()> job) {
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
  timeval when{};
  pa_gettimeofday(&when);
  // An absolute time: for 1000 ms, the event is set for now plus 1 000 000 µs.
  pa_timeval_add(&when, static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC);
  auto* data = new Job{std::move(job)};
  pa_time_event* event = api->time_new(api, &when, &RunJob, data);
  // The destroy callback frees the Job both after RunJob's time_free() and when the mainloop is
  // freed with the event still pending.
  api->time_set_destroy(event, &FreeJob);
}

// 0: the signalling thread does not wait for the waiter to accept.
void PulseClient::signal() { pa_threaded_mainloop_signal(loop_, 0); }

void PulseClient::wait() { pa_threaded_mainloop_wait(loop_); }

QString PulseClient::lastError() const {
  return context_ != nullptr ? QString::fromUtf8(pa_strerror(pa_context_errno(context_))) : QString();
}

}  // namespace ui
