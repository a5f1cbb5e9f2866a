#pragma once

#include <functional>
#include <string>

#include "telemetry/FrameTable.h"

namespace ui {

// The program's shared state: created once at start, handed to the main
// window, released at exit. Only the window's handlers touch it, on the GUI
// thread.
struct Module1 {
  telemetry::FrameTable Frames;  // with its FrameCount
  std::string ImagePath;         // folder of the screenshots, with a final separator
  std::string ConfigPath;        // the settings file
  bool MakeImagePath = false;    // ImagePath is made when the first screenshot goes there
  // The folder the settings file is looked for in; the program's own folder
  // when empty.
  std::string ProgramFolder;
  // Whether a folder can be written by this user; the file system's answer
  // when empty. (Root may write anywhere, so tests of an installed copy
  // answer for it.)
  std::function<bool(const std::string&)> FolderWritable;
};

}  // namespace ui
