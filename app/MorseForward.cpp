/*
 * Runs the Morse decoder as a command-line program while keeping each decoded line in the frame
 * history and letting the forwarder send the stored frames. Settings, history and forwarder are
 * set up on the main thread, and then the decoder runs on a thread of its own. Each line it
 * decodes is queued back to the event loop, where it is stored and the forwarder is told which
 * frames are new. The loop quits once input has ended and the forwarder is idle. The decoder's
 * status becomes the exit status.
 */
#include "app/MorseForward.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cmath>
#include <iostream>
#include <thread>

#include "forward/Forwarder.h"
#include "history/HistoryStore.h"
#include "settings/SettingsLoader.h"

namespace {

// Flushed at once, so these messages keep their place among the decoder's own output on standard
// error.
void Say(const QString& text) { std::cerr << ("kvlorb4-morse: " + text + "\n").toStdString() << std::flush; }

// The first pause after a failure, in milliseconds, for tests that cannot
// wait the usual quarter of a minute; nothing else should set it.
void PausesFromEnvironment(forward::Forwarder& forwarder) {
  bool ok = false;
  const int first = qEnvironmentVariableIntValue("KVL_FORWARD_FIRST_PAUSE_MS", &ok);
  // An unset, non-numeric, zero or negative value leaves the forwarder's own pauses as they are.
  if (!ok || first <= 0) return;
  forward::Forwarder::Pauses pauses;
  pauses.first = first;
  forwarder.setPauses(pauses);
}

}  // namespace

int RunForwarding(const morsecli::Options& options, int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const settings::Loaded loaded = settings::Load(settings::ProgramFolder());
  // A settings problem is reported but does not stop the program; the station is read from
  // whatever was loaded.
  if (!loaded.problem.isEmpty()) Say(loaded.problem);
  const forward::Station station = forward::ReadStation(loaded.file);

  history::HistoryStore store;
  forward::Forwarder forwarder;
  PausesFromEnvironment(forwarder);
  if (options.verbose)
    QObject::connect(&forwarder, &forward::Forwarder::outcome, [](qint64, const QString& text) { Say(text); });

  // The history path is resolved against the folder of the configuration file.
  const std::optional<QString> path =
      settings::HistoryPath(loaded.history, QFileInfo(QString::fromStdString(loaded.paths.ConfigPath)).absolutePath());
  if (path) {
    const history::OpenReport report = store.open(path->toStdString());
    // When the store is not writable, storeLine drops every line, but decoding and output still go
    // on.
    if (report.state != history::StoreState::Writable)
      Say("the history " + *path + " cannot be written: " + QString::fromStdString(report.error));
  }
  forwarder.setStation(station);
  // Called even without a path, with an empty string; only the first matching reason below is
  // reported.
  const QString unopened = forwarder.openHistory(path.value_or(QString()));
  if (!forwarder.available())
    Say("not forwarding: " + forwarder.missingText());
  else if (!unopened.isEmpty())
    Say("not forwarding: " + unopened);
  else if (!station.forward)
    Say("not forwarding: FORWARD is off in conf.ini");
  forwarder.setEnabled(station.forward);
  QObject::connect(&forwarder, &forward::Forwarder::status, &Say);

  // Decoding blocks on its input; the lines are stored and sent here, on
  // the event loop's thread, which owns the history and the network.
  bool inputDone = false;
  int status = 0;
  // Runs only on the event loop's thread; the start time is rounded to milliseconds, so 12.3456 s
  // becomes 12346.
  const auto storeLine = [&](const std::string& line, double startSeconds, const std::string& input) {
    if (store.state() != history::StoreState::Writable) return;
    const history::Arrival arrival = history::MakeArrival(
        line, input == "-" ? "standard input" : QFileInfo(QString::fromStdString(input)).fileName().toStdString(),
        std::llround(startSeconds * 1000), history::TimeRule::ArrivalTime, history::Repeats::Possible);
    const int written = store.store(arrival);
    if (written < 0) Say("frame not kept in the history: " + QString::fromStdString(store.error()));
    // The forwarder is told only when at least one frame was actually written.
    if (written > 0) forwarder.framesStored(store.storedIds());
  };
  // An idle forwarder ends the program only after the decoder has finished its input.
  QObject::connect(&forwarder, &forward::Forwarder::idle, &app, [&] {
    if (inputDone) app.quit();
  });
  std::thread decoding([&] {
    status = morsecli::Run(options, std::cout, std::cerr,
                           [&](const std::string& line, double start, const std::string& input) {
                             // The line, start time and input name are copied into the queued
                             // call, because the decoder's own strings may be gone by the time it
                             // runs.
                             QMetaObject::invokeMethod(
                                 &forwarder, [=, &storeLine] { storeLine(line, start, input); }, Qt::QueuedConnection);
                           });
    // Queued after every line's call on the same object, so it runs after all of them have been
    // stored; if the forwarder is still busy, its idle signal quits later.
    QMetaObject::invokeMethod(
        &forwarder,
        [&] {
          inputDone = true;
          if (forwarder.isIdle()) app.quit();
        },
        Qt::QueuedConnection);
  });
  app.exec();
  // The status is read only after the join, so the value written on the decoding thread is visible
  // here.
  decoding.join();
  return status;
}
