#include "screenshot/Converter.h"

#include <QProcess>
#include <QStandardPaths>

#include "screenshot/ScreenshotName.h"

namespace screenshot {
namespace {
// How long closing the program waits for a conversion still running.
constexpr int kFinishOnExitMs = 3000;
}  // namespace

Converter::Converter(QObject* parent) : QObject(parent) {}

Converter::~Converter() {
  for (QProcess* process : findChildren<QProcess*>()) {
    process->disconnect(this);
    process->waitForFinished(kFinishOnExitMs);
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
  process->start(program, arguments);
  return true;
}

}  // namespace screenshot
