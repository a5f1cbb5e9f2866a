/*
 * Builds the telemetry group box: each parameter gets an option button, a read-only value box and
 * a unit label, placed in a grid of three columns by twip positions. Clicks on a button come out
 * as parameterClicked with the button's index, whether the user clicked or the program selected it
 * through select. showValues and clearValues change only the value boxes, their tips and the
 * buttons' accessible descriptions. highlight colours the charted box, and a palette change
 * repaints it from the selected button.
 */
#include "ui/main/ParameterGrid.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>

#include "telemetry/Presentation.h"
#include "ui/main/WindowColours.h"
#include "ui/shared/Controls.h"
#include "ui/shared/Fonts.h"
#include "ui/shared/SharedStyle.h"
#include "ui/shared/Twips.h"

namespace ui {
namespace {

// Option buttons as compact as the layout was drawn for: with the usual
// indicator and spacing "EEPROM SunSensor" does not fit its 121 pixels.
class CompactOptionStyle : public QProxyStyle {
 public:
  // Only the radio label spacing and the indicator size are changed; every other metric comes from
  // the base style.
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_RadioButtonLabelSpacing) return 3;
    if (metric == PM_ExclusiveIndicatorWidth || metric == PM_ExclusiveIndicatorHeight) return 13;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

}  // namespace

// The group title uses a bold font; every child gets the plain `small` font of the same size.
ParameterGrid::ParameterGrid(QWidget* parent) : QGroupBox("Telemetry", parent) {
  setObjectName("parameterGrid");
  setGeometry(twips::rect(120, 1440, 9735, 1695));
  setFont(fonts::sansSerif(8.25, true));
  const QFont small = fonts::sansSerif(8.25);

  for (int i = 0; i < telemetry::kParameterCount; ++i) {
    // Parameter i sits in row i / 3 and column i % 3. For example i = 7 gives row 2 and column 1,
    // so top = 360 + 480 = 840 and left = 3240.
    const int top = 360 + 240 * (i / 3);
    const int left = 3240 * (i % 3);
    const auto n = static_cast<std::size_t>(i);
    const QString index = QString("(%1)").arg(i);

    OptionButton* button = parameterButtons_[n] = new OptionButton(this);
    button->setObjectName("parameterButton" + index);
    // Within a column the button spans 120 to 1935, the box 2040 to 2655 and the unit 2760 to
    // 3135, with a 105-twip gap each time.
    button->setGeometry(twips::rect(120 + left, top, 1815, 255));
    button->setFont(small);
    button->setStyle(sharedStyle<CompactOptionStyle>());
    // `i` is captured by value, so each button reports its own index.
    connect(button, &OptionButton::optionClicked, this, [this, i] { emit parameterClicked(i); });

    QLineEdit* box = valueBoxes_[n] = new QLineEdit(this);
    box->setObjectName("valueBox" + index);
    box->setGeometry(twips::rect(2040 + left, top, 615, 285));
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    box->setFont(small);
    box->setTextMargins(0, 0, 0, 0);
    box->setFocusPolicy(Qt::ClickFocus);

    QLabel* unit = unitLabels_[n] = new QLabel(this);
    unit->setObjectName("unitLabel" + index);
    unit->setGeometry(twips::rect(2760 + left, top, 375, 255));
    unit->setFont(small);
  }
  // Captions come after all widgets exist, because each accessible name is copied from its
  // button's text.
  writeCaptions();
}

void ParameterGrid::writeCaptions() {
  const auto captions = telemetry::ParameterCaptions();
  for (std::size_t i = 0; i < captions.size(); ++i) {
    parameterButtons_[i]->setText(QString::fromStdString(captions[i].option));
    // A screen reader names each value box after its parameter.
    valueBoxes_[i]->setAccessibleName(parameterButtons_[i]->text());
    unitLabels_[i]->setText(QString::fromStdString(captions[i].unit));
  }
}

void ParameterGrid::showValues(const std::array<std::string, telemetry::kParameterCount>& texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const QString text = QString::fromStdString(texts[i]);
    // Skipping unchanged texts keeps the cursor and tooltip of steady values untouched between
    // frames.
    if (valueBoxes_[i]->text() == text) continue;  // need not be drawn again
    valueBoxes_[i]->setText(text);
    // Long texts ("ATT CTRL MODE") show from their start; the tip has all.
    valueBoxes_[i]->setCursorPosition(0);
    valueBoxes_[i]->setToolTip(text);
    parameterButtons_[i]->setAccessibleDescription(text);
  }
}

void ParameterGrid::clearValues() {
  for (QLineEdit* box : valueBoxes_) {
    box->clear();
    box->setToolTip(QString());
  }
  for (OptionButton* button : parameterButtons_) button->setAccessibleDescription(QString());
}

// OptionButton::setSelected emits optionClicked, and so parameterClicked, only when the button was
// not already checked. button() uses at(), so an index out of range throws.
void ParameterGrid::select(int index) { button(index)->setSelected(true); }

// Each other button is unchecked outside its exclusive group. An index of -1 clears them all.
void ParameterGrid::unselectOthers(int index) {
  for (std::size_t i = 0; i < parameterButtons_.size(); ++i)
    if (static_cast<int>(i) != index) parameterButtons_[i]->setSelected(false);
}

// Buttons are checked in index order, and the first checked one wins.
int ParameterGrid::selected(int otherwise) const {
  for (std::size_t i = 0; i < parameterButtons_.size(); ++i)
    if (parameterButtons_[i]->isChecked()) return static_cast<int>(i);
  return otherwise;
}

// Colours are taken from the current palette on every call. A `charted` value matching no index,
// such as -1, leaves every box plain.
void ParameterGrid::highlight(int charted) {
  const WindowColours colours = WindowColours::For(palette());
  for (std::size_t i = 0; i < valueBoxes_.size(); ++i)
    theme::SetBackground(valueBoxes_[i], static_cast<int>(i) == charted ? colours.chartedValue : colours.value);
}

void ParameterGrid::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  // The desktop switched between a light and a dark theme.
  if (event->type() == QEvent::PaletteChange) {
    // When nothing is selected the boxes keep the backgrounds they had before.
    const int charted = selected(-1);
    if (charted >= 0) highlight(charted);
  }
}

}  // namespace ui
