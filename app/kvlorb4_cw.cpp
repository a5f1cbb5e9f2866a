// kvlorb4-cw: the window where beacon lines are pasted, decoded and charted.

#include <QApplication>

#include "ui/Dialogs.h"
#include "ui/Form1.h"
#include "ui/Module1.h"
#include "ui/ProgramIcon.h"
#include "ui/QuitSignals.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("kvlorb4-cw");
  // Lets desktops match the window to its menu entry and icon.
  QApplication::setDesktopFileName("example.qb5rt.kvlorb4cw");
  QApplication::setWindowIcon(ui::programIcon());
  ui::QuitOnTerminationSignals();

  ui::Module1 module;
  ui::QtDialogs dialogs;
  ui::Form1 form(module, dialogs);
  form.show();
  return QApplication::exec();
}
