// The about window: its texts, layout, looks, picture and icon.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>

#include "ui/shared/Fonts.h"
#include "ui/main/InfoWindow.h"
#include "ui/shared/MakerInfo.h"
#include "ui/shared/ProgramIcon.h"

namespace {

const QColor kWhite(255, 255, 255);
const QColor kBlue(0, 0, 255);
const QColor kGrey(128, 128, 128);

class InfoWindowTest : public testing::Test {
 protected:
  // Defaults to QLabel because most lookups are labels. ADD_FAILURE is used because gtest's fatal
  // ASSERT macros only work in functions returning void; the test goes on and gets null.
  template <typename T = QLabel>
  T* find(const char* name) {
    T* w = info.findChild<T*>(name);
    if (!w) ADD_FAILURE() << "no control " << name;
    return w;
  }
  // Gives an empty QString for a missing label, so text comparisons fail with a message instead of
  // dereferencing null.
  QString text(const char* name) {
    const QLabel* label = find(name);
    return label ? label->text() : QString();
  }

  // Built afresh for each test by the fixture, so no test sees another's changes to the window.
  ui::InfoWindow info;
};

TEST_F(InfoWindowTest, LabelsSayWhatTheProgramIsWhoMadeItAndHowToReachThem) {
  const struct {
    const char* name;
    QString text;
  } cases[] = {
      {"titleLabel", "KVL-ORB4 CW Telemetry Parser"},
      {"copyrightLabel", ui::maker::kCopyright},
      {"copyrightSecondLabel", ui::maker::kCopyrightSecondLine},
      {"callsignLabel", "QB5RT"},
      {"versionLabel", "Version 0.1    (16 August 2022)"},
      {"homepageCaption", "Homepage:"},
      {"homepageLabel", ui::maker::kHomepage},
      {"emailCaption", "e-mail:"},
      {"emailLabel", ui::maker::kEmail},
  };
  // The name is streamed with each comparison so a failure names the label whose text differs.
  for (const auto& c : cases) EXPECT_EQ(text(c.name), c.text) << c.name;
  EXPECT_EQ(info.windowTitle(), "Info");
  EXPECT_EQ(find<QGroupBox>("versionFrame")->title(), "");
  // The version line is a child of the group box, so its geometry below is relative to the box,
  // not the window.
  EXPECT_EQ(find("versionLabel")->parent(), find<QGroupBox>("versionFrame"));
  EXPECT_TRUE(text("copyrightLabel").startsWith("Copyright")) << text("copyrightLabel").toStdString();
  EXPECT_TRUE(text("homepageLabel").startsWith("https://")) << text("homepageLabel").toStdString();
  for (const char* address : {"homepageLabel", "emailLabel"})
    EXPECT_TRUE(text(address).endsWith(".example")) << address << ": " << text(address).toStdString();
  EXPECT_TRUE(text("emailLabel").contains('@'));
}

TEST_F(InfoWindowTest, TheDisclaimerIsTheIscParagraphInCapitals) {
  const QString disclaimer = text("disclaimerLabel");
  // Exactly 485 characters, so any dropped or added word shows up even when the first and last
  // words match.
  EXPECT_EQ(disclaimer.size(), 485);
  EXPECT_TRUE(disclaimer.startsWith("THE SOFTWARE IS PROVIDED \"AS IS\" AND THE AUTHOR DISCLAIMS ALL WARRANTIES"));
  EXPECT_TRUE(disclaimer.endsWith("ARISING OUT OF OR IN CONNECTION WITH THE USE OR PERFORMANCE OF THIS SOFTWARE."));
  // Comparing with its own upper-case copy proves there are no lower-case letters anywhere.
  EXPECT_EQ(disclaimer, disclaimer.toUpper());
  EXPECT_EQ(disclaimer.count("THE AUTHOR"), 2);
  // No double spaces means the lines of the paragraph were joined with single spaces.
  EXPECT_FALSE(disclaimer.contains("  "));
  EXPECT_TRUE(find("disclaimerLabel")->wordWrap());
}

TEST_F(InfoWindowTest, LayoutFollowsTheTwipsTableAndEveryTextShowsWhole) {
  const struct {
    const char* name;
    QRect place;  // pixels, 15 twips each
  } cases[] = {
      {"titleLabel", QRect(8, 8, 289, 25)},    {"callsignLabel", QRect(8, 72, 49, 17)},    {"versionFrame", QRect(8, 96, 225, 41)},
      {"versionLabel", QRect(8, 16, 209, 17)},   {"homepageLabel", QRect(72, 152, 121, 17)}, {"emailLabel", QRect(72, 168, 121, 17)},
      {"pictureLabel", QRect(312, 8, 300, 183)}, {"disclaimerLabel", QRect(8, 200, 593, 81)},
  };
  // geometry() is relative to the parent widget, so versionLabel's (8, 16) is inside versionFrame,
  // while the others are window coordinates.
  for (const auto& c : cases) EXPECT_EQ(find<QWidget>(c.name)->geometry(), c.place) << c.name;

  // A fixed window whose client area holds every control with the 120-twip
  // margin on the right and at the bottom.
  EXPECT_EQ(info.size(), QSize(620, 289));
  // 620 is the picture's right edge 312 + 300 plus an 8-pixel (120-twip) margin, and 289 is the
  // disclaimer's bottom 200 + 81 plus 8. Equal minimum and maximum sizes keep the window from
  // being resized.
  EXPECT_EQ(info.minimumSize(), info.maximumSize());
  // Only direct children are checked, because deeper widgets have coordinates relative to their
  // own parent.
  for (QWidget* w : info.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    EXPECT_TRUE(info.rect().contains(w->geometry())) << w->objectName().toStdString();

  for (QLabel* label : info.findChildren<QLabel*>()) {
    // Labels without text, such as the picture, have nothing to measure.
    if (label->text().isEmpty()) continue;
    const QFontMetrics metrics(label->font());
    const int flags = label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine;
    // Wrapped labels are measured wrapped to the label's content width; other labels are measured
    // as one line, so a single line that is too long makes the width fail.
    const QRect needed = metrics.boundingRect(label->contentsRect(), flags, label->text());
    EXPECT_LE(needed.width(), label->width()) << label->objectName().toStdString();
    EXPECT_LE(needed.height(), label->height()) << label->objectName().toStdString();
  }

  const QScreen* screen = info.screen();
  ASSERT_NE(screen, nullptr);
  // A distance of up to 2 allows for rounding when the window is centred on the screen, for
  // example half of the odd height 289.
  const QPoint offCentre = info.geometry().center() - screen->availableGeometry().center();
  EXPECT_LE(offCentre.manhattanLength(), 2);
}

TEST_F(InfoWindowTest, ColoursFontsAndPlainAddresses) {
  EXPECT_EQ(info.palette().color(QPalette::Window), kWhite);
  // Without autoFillBackground the white Window colour would be set but never painted. The grab
  // below checks the painted pixel.
  EXPECT_TRUE(info.autoFillBackground());
  for (QLabel* label : info.findChildren<QLabel*>())
    EXPECT_EQ(label->palette().color(label->backgroundRole()), kWhite) << label->objectName().toStdString();
  EXPECT_EQ(find<QGroupBox>("versionFrame")->palette().color(QPalette::Window), kWhite);
  // Pixel (2, 2) lies in the 8-pixel margin, where no control covers the window.
  EXPECT_EQ(info.grab().toImage().pixelColor(2, 2), kWhite);
  // Inside the version box, left of the version line.
  EXPECT_EQ(find<QGroupBox>("versionFrame")->grab().toImage().pixelColor(4, 20), kWhite);

  for (const char* name : {"homepageLabel", "emailLabel"}) {
    const QLabel* address = find(name);
    EXPECT_EQ(address->palette().color(QPalette::WindowText), kBlue) << name;
    EXPECT_TRUE(address->font().underline()) << name;
    // 11 pixels is 8.25 points at 96 dots per inch: 8.25 × 96 / 72 = 11.
    EXPECT_EQ(address->font().pixelSize(), 11) << name;
    // Looks like a link, is none.
    EXPECT_EQ(address->textFormat(), Qt::PlainText) << name;
    EXPECT_EQ(address->textInteractionFlags(), Qt::NoTextInteraction) << name;
    EXPECT_FALSE(address->openExternalLinks()) << name;
    // No cursor has been set on the label, so it does not get a pointing-hand cursor either.
    EXPECT_FALSE(address->testAttribute(Qt::WA_SetCursor)) << name;
  }

  const QLabel* disclaimer = find("disclaimerLabel");
  EXPECT_EQ(disclaimer->palette().color(QPalette::WindowText), kGrey);
  EXPECT_EQ(disclaimer->font().family(), ui::fonts::arial(8.25).family());
  EXPECT_EQ(disclaimer->font().pixelSize(), 11);

  EXPECT_EQ(find("titleLabel")->font().pixelSize(), 18);
  EXPECT_TRUE(find("callsignLabel")->font().bold());
  EXPECT_EQ(find("callsignLabel")->palette().color(QPalette::WindowText), QColor(0, 0, 0));
  EXPECT_EQ(find("homepageCaption")->font(), ui::fonts::sansSerif(8.25));  // the window's default font
  // The mask drops the vertical alignment bits so only horizontal centring is compared.
  EXPECT_EQ(find("versionLabel")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST_F(InfoWindowTest, ShowsThePictureAndTheProgramIconOnAFixedWindowWithOnlyAClosebox) {
  const QLabel* image = find("pictureLabel");
  const QPixmap picture = image->pixmap();
  ASSERT_FALSE(picture.isNull());
  // Scaled into its box without distortion.
  EXPECT_TRUE(image->hasScaledContents());
  // Scaled contents stretch the pixmap to the label. Matching width/height ratios, within 0.01,
  // mean the stretch keeps the picture's shape: the box is 300 / 183 ≈ 1.64.
  EXPECT_NEAR(double(picture.width()) / picture.height(), double(image->width()) / image->height(), 0.01);

  const QIcon icon = ui::programIcon();
  EXPECT_FALSE(icon.isNull());
  // The list is compared in order, so the icon must hold exactly these five sizes, smallest first.
  EXPECT_EQ(icon.availableSizes(), QList<QSize>({{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}}));
  EXPECT_FALSE(icon.pixmap(16, 16).isNull());

  // The flags must allow the close button and neither minimise nor maximise.
  const Qt::WindowFlags flags = info.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
}

}  // namespace
