#include "screenshot/Converter.h"

#include <QProcess>
#include <QStandardPaths>

#include "screenshot/ScreenshotName.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace screenshot {

Converter::Converter(QObject* parent) : QObject(parent) {}

// A conversion still running when the program ends runs on to its end, as
// if it had been started by hand: its process is let go, neither waited for
// nor killed (deleting a running QProcess would kill it). Its object goes
// when the converter ends while the program still runs, else with the
// program.
Converter::~Converter() {
  for (QProcess* process : findChildren<QProcess*>()) {
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) continue;
    process->setParent(nullptr);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
  }
}

bool Converter::start(const QString& bmpFile) {
  const QString program =
      QStandardPaths::findExecutable(QString::fromUtf8(kConverter.data(), static_cast<int>(kConverter.size())));
  if (program.isEmpty()) return false;

  // No shell: the file name reaches the converter as one argument, whatever
  // spaces or shell characters the folder holds.
  QStringList arguments;
  for (const std::string& a : ConverterArguments(bmpFile.toStdString())) arguments << QString::fromStdString(a);

  auto* process = new QProcess(this);
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  connect(process, &QProcess::finished, this, [this, process, bmpFile](int code, QProcess::ExitStatus status) {
    if (status == QProcess::NormalExit && code == 0)
      emit converted(bmpFile);
    else if (status == QProcess::CrashExit)
      emit failed(bmpFile, tr("the converter crashed"));
    else
      emit failed(bmpFile, tr("exit status %1").arg(code));
    process->deleteLater();
  });
  connect(process, &QProcess::errorOccurred, this, [this, process, bmpFile](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    emit notStarted(bmpFile);
    process->deleteLater();
  });
#ifdef Q_OS_UNIX
  // A session of its own: closing the terminal the program was started from,
  // or Ctrl+C there, does not reach the converter.
  process->setChildProcessModifier([] { ::setsid(); });
#endif
  process->start(program, arguments);
  return true;
}

}  // namespace screenshot
