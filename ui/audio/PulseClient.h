#pragma once

#include <pulse/pulseaudio.h>

#include <QString>
#include <functional>

namespace ui {

// One connection to the sound server (PulseAudio, or PipeWire through its
// PulseAudio interface) on a libpulse threaded mainloop. It connects when
// started and, while it runs, again a second after each loss, so a server
// that restarts, or was not running yet, is found once it is there.
//
// The hooks, and whatever is given to after(), run on the mainloop's thread
// with its lock held; the owner's own calls into libpulse take a Lock.
class PulseClient {
 public:
  struct Hooks {
    std::function<void(pa_context*)> ready;           // connected
    std::function<void(const QString& reason)> lost;  // the connection failed or ended
  };

  explicit PulseClient(Hooks hooks);
  ~PulseClient();
  PulseClient(const PulseClient&) = delete;
  PulseClient& operator=(const PulseClient&) = delete;

  // Starts the mainloop's thread and connects.
  void start();
  // Ends the thread; no hook runs after this returns. The context goes too.
  void stop();
  bool isRunning() const { return loop_ != nullptr; }

  // The current connection, null while there is none. Under the lock.
  pa_context* context() const { return context_; }
  // Runs `job` on the mainloop's thread after `ms`. Under the lock.
  void after(int ms, std::function<void()> job);
  // Wakes a thread in wait(). Under the lock.
  void signal();
  // Waits for signal(). Under the lock, never on the mainloop's thread.
  void wait();

  class Lock {
   public:
    explicit Lock(const PulseClient& client);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  // The last error on the connection, in words.
  QString lastError() const;

 private:
  static void onState(pa_context* context, void* self);
  void connect();
  // A new try in a second, unless one is due already: a connection that
  // fails at once reports it both from its state callback and from
  // pa_context_connect(), and two tries a second would double each second.
  void reconnectLater();
  void dropContext();

  Hooks hooks_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool reconnectDue_ = false;  // on the mainloop's thread
};

}  // namespace ui
