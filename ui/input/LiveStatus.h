#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace ui {

// The status line of a live source: what it is, then what it has counted.
inline QString LiveStatus(const QString& source, int scrolledOut, int noise) {
  QStringList parts;
  if (scrolledOut == 1)
    parts << QCoreApplication::translate("LiveStatus", "1 older frame scrolled out");
  else if (scrolledOut > 1)
    parts << QCoreApplication::translate("LiveStatus", "%1 older frames scrolled out").arg(scrolledOut);
  if (noise == 1)
    parts << QCoreApplication::translate("LiveStatus", "1 line without beacon data");
  else if (noise > 1)
    parts << QCoreApplication::translate("LiveStatus", "%1 lines without beacon data").arg(noise);
  return parts.isEmpty() ? source : source + ": " + parts.join(", ");
}

}  // namespace ui
