/*
 * Turns SIGINT, SIGTERM and SIGHUP into a quit of the Qt event loop through a self-pipe: the
 * handler writes one byte, and a notifier on the read end quits from inside the loop. A second
 * call returns at once.
 */
#include "ui/shared/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

namespace ui {
namespace {

// The handler may only write to a pipe; the event loop reads the other end.
int quitPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
}

}  // namespace

void QuitOnTerminationSignals() {
  if (quitPipe[0] >= 0 || ::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char byte;
    // The read end is non-blocking, so draining the bytes of repeated signals stops at an empty
    // pipe.
    while (::read(quitPipe[0], &byte, 1) > 0) {
    }
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace ui
