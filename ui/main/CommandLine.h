#pragma once

#include <QString>
#include <QStringList>

namespace ui {

// What `kvlorb4-cw [FILE]` was asked for: a file to open as File > Open
// does (a path, or a file: URL as some file managers hand over), help, or
// nothing; `error` when the arguments make no sense.
struct CommandLine {
  QString file;
  bool help = false;
  bool version = false;
  QString error;
  QString helpText;
  QString versionText;  // "kvlorb4-cw 0.1"
};

// `arguments` as main receives them, the program's name first.
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace ui
