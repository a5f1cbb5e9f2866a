#pragma once

#include <functional>
#include <string>

#include "telemetry/FrameTable.h"

namespace ui {

// The program's shared state: created once at start, handed to the main
// window, released at exit. Only the window and its sections touch it, on the
// GUI thread.
struct ProgramState {
  telemetry::FrameTable frames;  // with its FrameCount
  std::string imagePath;         // folder of the screenshots, with a final separator
  std::string configPath;        // the settings file
  bool makeImagePath = false;    // imagePath is made when the first screenshot goes there
  // The folder the settings file is looked for in; the program's own folder
  // when empty.
  std::string programFolder;
  // Whether a folder can be written by this user; the file system's answer
  // when empty. (Root may write anywhere, so tests of an installed copy
  // answer for it.)
  std::function<bool(const std::string&)> folderWritable;
};

}  // namespace ui
