#include "ui/main/InfoWindow.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>

#include "ui/shared/Fonts.h"
#include "ui/shared/MakerInfo.h"
#include "ui/shared/SharedStyle.h"
#include "ui/shared/Theme.h"
#include "ui/shared/Twips.h"

namespace ui {
namespace {

using twips::px;

// The window's colours: its own under a light palette, from the palette
// under a dark one, so no text ends up light on white.
struct Colours {
  QColor background;
  QColor text;
  QColor address;
  QColor disclaimer;
  QColor frameLine;
};

Colours ColoursFor(const QPalette& palette) {
  if (!theme::IsDark(palette))
    return {Qt::white, Qt::black, QColor(0, 0, 255), QColor(128, 128, 128), QColor(192, 192, 192)};
  const QColor window = palette.color(QPalette::Window);
  const QColor text = palette.color(QPalette::WindowText);
  return {window, text, QColor(140, 180, 255), theme::Mix(window, text, 0.6), theme::Mix(window, text, 0.35)};
}

const QString kVersion = QStringLiteral(KVL_VERSION);
const QString kDate = QStringLiteral("16 August 2022");

// The disclaimer paragraph of the ISC licence.
const QString kDisclaimerText = QStringLiteral(
    "THE SOFTWARE IS PROVIDED \"AS IS\" AND THE AUTHOR DISCLAIMS ALL WARRANTIES WITH REGARD TO THIS SOFTWARE "
    "INCLUDING ALL IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR "
    "ANY SPECIAL, DIRECT, INDIRECT, OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES WHATSOEVER RESULTING FROM LOSS OF USE, "
    "DATA OR PROFITS, WHETHER IN AN ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF OR IN "
    "CONNECTION WITH THE USE OR PERFORMANCE OF THIS SOFTWARE.");

// Client area: the picture ends at 9180 twips on the right and the
// disclaimer at 4215 twips at the bottom; keep the layout's 120-twip margin.
constexpr int kClientWidth = 9180 + 120;
constexpr int kClientHeight = 4215 + 120;

// A plain label: no links, no selection, no cursor of its own. Text sits at
// the top of its box, as the layout was drawn.
QLabel* makeLabel(QWidget* parent, const char* name, const QRect& place, const QString& text = QString()) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(place);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setAutoFillBackground(true);
  return label;
}

void setTextColor(QWidget* w, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, color);
  w->setPalette(p);
}

// An address that looks like a link but is plain text.
void showAsAddress(QLabel* label, const Colours& colours) {
  QFont font = fonts::sansSerif(8.25);
  font.setUnderline(true);
  label->setFont(font);
  setTextColor(label, colours.address);
}

// Draws group box frames as a line only: the usual style tints the inside
// of the box, which is to stay as white as the window.
class UntintedFrameStyle : public QProxyStyle {
 public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element != PE_FrameGroupBox) return QProxyStyle::drawPrimitive(element, option, painter, widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(ColoursFor(option->palette).frameLine);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter->restore();
  }
};

}  // namespace

InfoWindow::InfoWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("infoWindow");
  setWindowTitle("Info");
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFont(fonts::sansSerif(8.25));
  const Colours colours = ColoursFor(QApplication::palette(this));
  QPalette p = palette();
  p.setColor(QPalette::Window, colours.background);
  p.setColor(QPalette::WindowText, colours.text);
  setPalette(p);
  setAutoFillBackground(true);

  buildControls();

  setFixedSize(px(kClientWidth), px(kClientHeight));
  if (const QScreen* s = screen())
    move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry()).topLeft());

  writeTexts();
}

void InfoWindow::buildControls() {
  const Colours colours = ColoursFor(QApplication::palette(this));
  titleLabel = makeLabel(this, "titleLabel", twips::rect(120, 120, 4335, 375), "KVL-ORB4 CW Telemetry Parser");
  titleLabel->setFont(fonts::sansSerif(13.5));
  copyrightLabel = makeLabel(this, "copyrightLabel", twips::rect(120, 600, 3255, 255), maker::kCopyright);
  copyrightSecondLabel = makeLabel(this, "copyrightSecondLabel", twips::rect(120, 840, 3255, 255), maker::kCopyrightSecondLine);
  callsignLabel = makeLabel(this, "callsignLabel", twips::rect(120, 1080, 735, 255), maker::kCallsign);
  callsignLabel->setFont(fonts::sansSerif(8.25, true));
  setTextColor(callsignLabel, colours.text);

  versionFrame = new QGroupBox(this);
  versionFrame->setObjectName("versionFrame");
  versionFrame->setGeometry(twips::rect(120, 1440, 3375, 615));
  versionFrame->setStyle(sharedStyle<UntintedFrameStyle>());
  versionLabel = makeLabel(versionFrame, "versionLabel", twips::rect(120, 240, 3135, 255));
  versionLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  homepageCaption = makeLabel(this, "homepageCaption", twips::rect(120, 2280, 855, 255), "Homepage:");
  homepageLabel = makeLabel(this, "homepageLabel", twips::rect(1080, 2280, 1815, 255), maker::kHomepage);
  showAsAddress(homepageLabel, colours);
  emailCaption = makeLabel(this, "emailCaption", twips::rect(120, 2520, 615, 255), "e-mail:");
  emailLabel = makeLabel(this, "emailLabel", twips::rect(1080, 2520, 1815, 255), maker::kEmail);
  showAsAddress(emailLabel, colours);

  // Drawn at twice the box's size and the box's proportions, so scaling
  // keeps its aspect and stays sharp on high-density screens.
  pictureLabel = makeLabel(this, "pictureLabel", twips::rect(4680, 120, 4500, 2745));
  pictureLabel->setPixmap(QPixmap(":/info-picture.jpg"));
  pictureLabel->setScaledContents(true);

  disclaimerLabel = makeLabel(this, "disclaimerLabel", twips::rect(120, 3000, 8895, 1215));
  disclaimerLabel->setFont(fonts::arial(8.25));
  disclaimerLabel->setWordWrap(true);
  setTextColor(disclaimerLabel, colours.disclaimer);
}

void InfoWindow::writeTexts() {
  versionLabel->setText("Version " + kVersion + "    (" + kDate + ")");
  disclaimerLabel->setText(kDisclaimerText);
}

}  // namespace ui
