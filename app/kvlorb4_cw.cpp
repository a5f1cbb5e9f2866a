// kvlorb4-cw [FILE]: the window where beacon lines are pasted, decoded and
// charted; a FILE named opens as File > Open would open it.

#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <string_view>

#include "ui/main/CommandLine.h"
#include "ui/shared/Dialogs.h"
#include "ui/main/MainWindow.h"
#include "ui/shared/ProgramState.h"
#include "ui/shared/ProgramIcon.h"
#include "ui/shared/QuitSignals.h"

namespace {

// Answers --help, --version and a wrong command line; true when the
// program is to end then, with `status`.
bool Answered(const ui::CommandLine& line, int* status) {
  if (line.version && line.error.isEmpty()) {
    std::fputs(qPrintable(line.versionText), stdout);
    *status = 0;
    return true;
  }
  if (line.help || !line.error.isEmpty()) {
    if (!line.error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(line.error));
    std::fputs(qPrintable(line.helpText), line.help ? stdout : stderr);
    *status = line.help ? 0 : 2;
    return true;
  }
  return false;
}

// Help and version need no display: they are answered before the window's
// application (which wants one) starts.
bool AsksOnlyForText(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version" || arg == "--help" || arg == "-h" || arg == "--help-all") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  int status = 0;
  if (AsksOnlyForText(argc, argv)) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("kvlorb4-cw");
    if (Answered(ui::ParseCommandLine(QCoreApplication::arguments()), &status)) return status;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("kvlorb4-cw");
  // Lets desktops match the window to its menu entry and icon.
  QApplication::setDesktopFileName("example.qb5rt.kvlorb4cw");
  QApplication::setWindowIcon(ui::programIcon());
  ui::QuitOnTerminationSignals();
  // A write past the file-size limit (ulimit -f) fails like a full disk,
  // reported where it happens, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);

  const ui::CommandLine line = ui::ParseCommandLine(QApplication::arguments());
  if (Answered(line, &status)) return status;

  ui::ProgramState module;
  ui::QtDialogs dialogs;
  ui::MainWindow form(module, dialogs);
  form.show();
  // Once the window shows, so a box about the file has its parent on screen.
  if (!line.file.isEmpty()) QTimer::singleShot(0, &form, [&form, &line] { form.openFile(line.file); });
  return QApplication::exec();
}
