#pragma once

#include <QTest>
#include <QWidget>

#include "ui/input/LogReader.h"

// Logs are read off the window's thread: true once the window's last open
// has put its text into the input (or said why it could not).
inline bool OpenFinishes(QWidget& window) {
  auto* reader = window.findChild<ui::LogReader*>();
  return reader != nullptr && QTest::qWaitFor([reader] { return !reader->isReading(); }, 10000);
}
