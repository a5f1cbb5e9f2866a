// kvlorb4-cw [FILE]: the window where beacon lines are pasted, decoded and
// charted; a FILE named opens as File > Open would open it.

#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "ui/main/CommandLine.h"
#include "ui/shared/Dialogs.h"
#include "ui/main/Form1.h"
#include "ui/shared/ProgramState.h"
#include "ui/shared/ProgramIcon.h"
#include "ui/shared/QuitSignals.h"

int main(int argc, char* argv[]) {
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
  if (line.help || !line.error.isEmpty()) {
    if (!line.error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(line.error));
    std::fputs(qPrintable(line.helpText), line.help ? stdout : stderr);
    return line.help ? 0 : 2;
  }

  ui::ProgramState module;
  ui::QtDialogs dialogs;
  ui::Form1 form(module, dialogs);
  form.show();
  // Once the window shows, so a box about the file has its parent on screen.
  if (!line.file.isEmpty()) QTimer::singleShot(0, &form, [&form, &line] { form.openFile(line.file); });
  return QApplication::exec();
}
