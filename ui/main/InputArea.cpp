/*
 * Builds the beacon input box and its clear button. Every change of the text decodes the whole
 * text again into the frame table. Live input is held during that parse, so lines arriving while a
 * wrong-format box is open wait until it closes. After the parse, parsed() is emitted and a drop
 * notice is sent for beacon lines past the table's capacity. Clearing empties both the box and the
 * table, runs the same parse path, and then emits cleared().
 */
#include "ui/main/InputArea.h"

#include <QPushButton>
#include <QScrollBar>
#include <string_view>

#include "telemetry/BeaconParser.h"
#include "ui/input/LiveInput.h"
#include "ui/main/SkipOnFailure.h"
#include "ui/main/WindowColours.h"
#include "ui/shared/Controls.h"
#include "ui/shared/Dialogs.h"
#include "ui/shared/Fonts.h"
#include "ui/shared/Twips.h"

namespace ui {

const QString& InputArea::wrongFormatTitle() {
  static const QString title = QStringLiteral("Wrong Format?");
  return title;
}

// Built once on the first call, so every box shows the same reference line as the example format.
const QString& InputArea::wrongFormatText() {
  static const QString text =
      QStringLiteral("No valid data found! Please use the following format: \r\n\r\n") +
      QString::fromUtf8(telemetry::ReferenceLine.data(), static_cast<int>(telemetry::ReferenceLine.size()));
  return text;
}

InputArea::InputArea(QWidget* client, telemetry::FrameTable& frames, Dialogs& dialogs)
    : QObject(client),
      frames_(frames),
      dialogs_(dialogs),
      inputBox_(new MultiLineTextBox(client)),
      clearButton_(new QPushButton("C", client)) {
  inputBox_->setObjectName("inputBox");
  inputBox_->setGeometry(twips::rect(120, 0, 9735, 1335));
  inputBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  inputBox_->setFont(fonts::consolas(9));
  // A line wider than the box wraps at its edge, not at a space: finding
  // word breaks in a long line without spaces costs time with the square of
  // its length (a megabyte took minutes), breaking anywhere only linearly.
  inputBox_->setWordWrapMode(QTextOption::WrapAnywhere);
  inputBox_->setAccessibleName(tr("Beacon lines"));
  inputBox_->verticalScrollBar()->setAccessibleName(tr("Scroll the beacon lines"));

  clearButton_->setObjectName("clearButton");
  // Sized and placed to overlap the input box's lower right corner.
  clearButton_->setGeometry(twips::rect(9240, 1200, 255, 210));
  clearButton_->setFont(fonts::arial(8.25));
  clearButton_->setToolTip(tr("Clear the input and all frames"));
  clearButton_->setAccessibleName(tr("Clear"));
  clearButton_->raise();  // lies over the input box's lower right corner

  liveInput_ = new LiveInput(inputBox_, frames_, this);
  connect(inputBox_, &MultiLineTextBox::changed, this, &InputArea::onInputChanged);
  connect(clearButton_, &QPushButton::clicked, this, &InputArea::onClearClicked);
  connect(liveInput_, &LiveInput::changed, this, &InputArea::liveChanged);
}

void InputArea::setText(const QString& text) { inputBox_->setText(text); }

void InputArea::applyColours(const QPalette& palette) {
  theme::SetBackground(inputBox_, WindowColours::For(palette).input);
}

void InputArea::onInputChanged() {
  // A box may open: lines arriving meanwhile wait, so the table stays still.
  liveInput_->hold();
  // Every hold above is matched by the release that follows this step.
  RunStep([this] {
    int boxes = 0;
    int unshown = 0;
    const QByteArray text = inputBox_->text().toUtf8();
    const telemetry::ParseSummary summary = telemetry::ParseText(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())), frames_,
        [&](int, std::string_view) {
          // A page of unrelated text must not bury the user under boxes.
          if (boxes == kMaxWrongFormatBoxes) {
            ++unshown;
            return;
          }
          ++boxes;
          dialogs_.messageBox(inputBox_->window(), wrongFormatTitle(), wrongFormatText(), Dialogs::Icon::Question);
        });
    // Example: with three boxes allowed and five lines without beacon data, three boxes show,
    // unshown reaches 2, and one summary box reports 2 more skipped lines.
    if (unshown > 0)
      dialogs_.messageBox(inputBox_->window(), wrongFormatTitle(),
                          unshown == 1 ? tr("1 more line without beacon data was skipped.")
                                       : tr("%1 more lines without beacon data were skipped.").arg(unshown),
                          Dialogs::Icon::Information);
    // Sent after every parse, even when nothing was dropped.
    writeDropNotice(summary.droppedBeaconLines);
  });
  liveInput_->release();
  emit parsed();
}

void InputArea::onClearClicked() {
  inputBox_->setText(QString());
  // The table is emptied as well as the text, then the usual parse runs, so parsed() and the drop
  // notice follow as after any change.
  frames_.clear();
  onInputChanged();
  emit cleared();
}

// A count of 0 or below gives an empty notice; 1 gives the singular text, and any larger count the
// plural with its number.
void InputArea::writeDropNotice(int dropped) {
  QString notice;
  if (dropped == 1)
    notice = tr("Only the first 100 frames are kept; 1 more beacon line was ignored.");
  else if (dropped > 1)
    notice = tr("Only the first 100 frames are kept; %1 more beacon lines were ignored.").arg(dropped);
  emit dropNotice(notice);
}

}  // namespace ui
