#pragma once

namespace ui {

// Makes SIGINT, SIGTERM and SIGHUP end the event loop as File > Exit does,
// so a recording in progress is finished rather than cut off. Call once,
// after the application object exists.
void QuitOnTerminationSignals();

}  // namespace ui
