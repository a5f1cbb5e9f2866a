#pragma once

#include <QObject>
#include <QString>

namespace screenshot {

// Runs the PNG converter on saved screenshots, in the background: the
// window never waits for it, and hears how each conversion ended while it
// is open. A conversion outlives the program: ending it neither waits for
// the converter nor stops it.
class Converter : public QObject {
  Q_OBJECT
 public:
  explicit Converter(QObject* parent = nullptr);
  ~Converter() override;

  // Starts the converter on `bmpFile`. False when there is no converter on
  // the program search path.
  bool start(const QString& bmpFile);

 signals:
  // The converter exited with status 0.
  void converted(const QString& bmpFile);
  // It exited with another status, crashed, or could not be started after
  // all; `reason` says which.
  void failed(const QString& bmpFile, const QString& reason);
  void notStarted(const QString& bmpFile);
};

}  // namespace screenshot
