#include "ui/shared/Fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <cmath>

namespace ui::fonts {
namespace {

// The first family of `families` that is installed. Looked up in the list of
// installed families: asking fontconfig about each missing family (directly
// or through a QFont fallback list) doubles the program's start-up work.
QString installed(const QStringList& families) {
  static const QStringList all = QFontDatabase::families();
  for (const QString& family : families)
    if (all.contains(family, Qt::CaseInsensitive)) return family;
  return families.last();
}

QFont make(const QStringList& families, double points, bool bold) {
  QFont font(installed(families));
  font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
  font.setBold(bold);
  return font;
}

}  // namespace

QFont sansSerif(double points, bool bold) {
  return make({"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arial", "DejaVu Sans", "Sans Serif"},
              points, bold);
}

QFont arial(double points) { return make({"Arial", "Liberation Sans", "DejaVu Sans", "Sans Serif"}, points, false); }

QFont consolas(double points) {
  return make({"Consolas", "DejaVu Sans Mono", "Liberation Mono", "Monospace"}, points, false);
}

}  // namespace ui::fonts
