#pragma once

#include "telemetry/FrameTable.h"

namespace ui {

// The program's shared state: created once at start, handed to the main
// window, released at exit. Only the window's handlers touch it, on the GUI
// thread.
struct Module1 {
  telemetry::FrameTable Frames;  // with its FrameCount
};

}  // namespace ui
