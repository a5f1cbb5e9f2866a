/*
 * Turns the program's arguments into a CommandLine using Qt's parser: a help flag, a version flag
 * and at most one positional file. The help text is taken before parsing, so it is there even when
 * parsing fails. A parse error or a second file returns early with error set and no file.
 */
#include "ui/main/CommandLine.h"

#include <QCommandLineParser>
#include <QObject>
#include <QUrl>

namespace ui {

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QObject::tr("Decodes and charts the Morse telemetry beacon of KVL-ORB4."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version(QStringLiteral("version"), QObject::tr("Displays the program's version."));
  parser.addOption(version);
  parser.addPositionalArgument("FILE", QObject::tr("A beacon log to open."), "[FILE]");
  CommandLine line;
  line.helpText = parser.helpText();
  if (!parser.parse(arguments)) {
    line.error = parser.errorText();
    return line;
  }
  line.help = parser.isSet(help);
  line.version = parser.isSet(version);
  line.versionText = QStringLiteral("kvlorb4-cw " KVL_VERSION "\n");
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    line.error = QObject::tr("Only one file can be opened.");
    return line;
  }
  if (files.isEmpty()) return line;
  // A file: URL becomes its local path. Anything else, including a plain relative path, has no
  // scheme and is kept exactly as typed.
  const QUrl url(files.first());
  line.file = url.isLocalFile() ? url.toLocalFile() : files.first();
  return line;
}

}  // namespace ui
