/*
 * Builds the audio panel: the waterfall and the live copy on the left, and a column of figures
 * (tone, speed, SNR, level) with the Auto button on the right. Progress and Cancel sit in a row
 * below them. begin() clears everything for a new decode and shows the progress row only for a
 * file. Each decoder report passed to showReport() adds waterfall rows, updates the copy and
 * rewrites the figures. The waterfall's tone choice and the two buttons are passed on as the
 * panel's own signals.
 */
#include "ui/audio/AudioPanel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "ui/audio/LiveCopy.h"
#include "ui/audio/Waterfall.h"

namespace ui {
namespace {

// A fixed minimum width keeps the figures column from jumping as the texts change length.
QLabel* Figure(const QString& name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setMinimumWidth(110);
  return label;
}

}  // namespace

AudioPanel::AudioPanel(QWidget* parent)
    : QWidget(parent),
      waterfall_(new Waterfall(this)),
      liveCopy_(new LiveCopy(this)),
      tone_(Figure("AudioTone", this)),
      speed_(Figure("AudioSpeed", this)),
      snr_(Figure("AudioSnr", this)),
      level_(Figure("AudioLevel", this)),
      auto_(new QPushButton(tr("Auto"), this)),
      progress_(new QProgressBar(this)),
      cancel_(new QPushButton(tr("Cancel"), this)) {
  setObjectName("audioPanel");
  auto_->setObjectName("autoToneButton");
  auto_->setToolTip(tr("Let the decoder find the tone by itself"));
  auto_->setEnabled(false);
  progress_->setObjectName("decodeProgress");
  // Report progress is a fraction from 0 to 1 and is scaled to thousandths. Example: 0.4567
  // becomes 457, shown as 46%.
  progress_->setRange(0, 1000);
  progress_->setTextVisible(true);
  progress_->setFormat("%p%");
  cancel_->setObjectName("cancelDecodeButton");

  auto* figures = new QVBoxLayout;
  figures->setSpacing(2);
  figures->addWidget(tone_);
  figures->addWidget(speed_);
  figures->addWidget(snr_);
  figures->addWidget(level_);
  figures->addWidget(auto_);
  figures->addStretch();

  auto* band = new QVBoxLayout;
  band->setSpacing(2);
  band->addWidget(waterfall_, 1);
  band->addWidget(liveCopy_);

  auto* top = new QHBoxLayout;
  top->addLayout(band, 1);
  top->addLayout(figures);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(progress_, 1);
  bottom->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->addLayout(top);
  layout->addLayout(bottom);

  connect(waterfall_, &Waterfall::toneChosen, this, &AudioPanel::toneChosen);
  connect(auto_, &QPushButton::clicked, this, &AudioPanel::autoChosen);
  connect(cancel_, &QPushButton::clicked, this, &AudioPanel::cancelClicked);
  // The panel starts in its live-input look, with no progress row.
  begin(false);
}

void AudioPanel::begin(bool file) {
  waterfall_->clear();
  liveCopy_->reset();
  tone_->setText(tr("Tone: searching"));
  speed_->setText(tr("Speed: -"));
  snr_->setText(tr("SNR: -"));
  level_->setText(tr("Level: -"));
  auto_->setEnabled(false);
  progress_->setValue(0);
  progress_->setVisible(file);
  cancel_->setVisible(file);
  cancel_->setEnabled(file);
}

void AudioPanel::showReport(const DecoderReport& report) {
  waterfall_->addRows(report.rows);
  const morse::DecoderStatus& s = report.status;
  waterfall_->setStatus(s);
  liveCopy_->showCopy(report.partialText, report.lines);
  // A tone of zero or less means the decoder has not settled on one yet.
  if (s.toneHz > 0.0)
    tone_->setText(s.manualTone ? tr("Tone: %1 Hz (held)").arg(std::lround(s.toneHz))
                                : tr("Tone: %1 Hz").arg(std::lround(s.toneHz)));
  else
    tone_->setText(tr("Tone: searching"));
  // The transmission being heard: its speed so far from its elements
  // ("~"), then the decoded line's; its SNR only once decoded.
  if (s.measured)
    speed_->setText(tr("Speed: %1 WPM").arg(std::lround(s.wpm)));
  else if (!report.partialText.isEmpty() && report.partialWpm > 0.0)
    speed_->setText(tr("Speed: ~%1 WPM").arg(std::lround(report.partialWpm)));
  else
    speed_->setText(tr("Speed: -"));
  snr_->setText(s.measured ? tr("SNR: %1 dB").arg(std::lround(s.snrDb)) : tr("SNR: -"));
  level_->setText(tr("Level: %1 dBFS").arg(std::lround(s.levelDb)));
  // Auto only makes sense once the user has held a tone, so it is enabled only then.
  auto_->setEnabled(s.manualTone);
  // A negative progress leaves the bar as it is.
  if (report.progress >= 0.0) progress_->setValue(static_cast<int>(std::lround(report.progress * 1000.0)));
}

}  // namespace ui
