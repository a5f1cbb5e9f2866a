#include "ui/audio/Waterfall.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "morse/WaterfallRows.h"

namespace ui {
namespace {

// Colours run from the noise floor (dark blue) to this far above it
// (white): the receiver's volume does not matter, a beacon stands out.
constexpr float kBelowFloorDb = 3.0f;
constexpr float kAboveFloorDb = 30.0f;

QRgb Colour(float dbOverFloor) {
  const float t = std::clamp((dbOverFloor + kBelowFloorDb) / (kBelowFloorDb + kAboveFloorDb), 0.0f, 1.0f);
  // Dark blue through cyan and yellow to white.
  const auto ramp = [t](float from, float to) { return std::clamp((t - from) / (to - from), 0.0f, 1.0f); };
  const int r = static_cast<int>(255 * ramp(0.45f, 0.8f));
  const int g = static_cast<int>(255 * ramp(0.2f, 0.6f));
  const int b = static_cast<int>(255 * std::max(ramp(0.0f, 0.3f) * (1.0f - ramp(0.5f, 0.7f)), ramp(0.85f, 1.0f)));
  return qRgb(r, g, b);
}

}  // namespace

Waterfall::Waterfall(QWidget* parent)
    : QWidget(parent), image_(morse::WaterfallRows::kColumns, kRows, QImage::Format_RGB32) {
  setObjectName("waterfall");
  setCursor(Qt::CrossCursor);
  setToolTip(tr("Click a signal to hold the decoder on its tone"));
  setMinimumHeight(60);
  clear();
}

QSize Waterfall::sizeHint() const { return {480, 110}; }

void Waterfall::clear() {
  image_.fill(Colour(-kBelowFloorDb));
  floorDb_.reset();
  markerHz_ = 0.0;
  held_ = false;
  locked_ = false;
  update();
}

void Waterfall::addRows(const QVector<QVector<float>>& rows) {
  if (rows.isEmpty()) return;
  const int add = std::min<int>(static_cast<int>(rows.size()), kRows);
  const int stride = static_cast<int>(image_.bytesPerLine());
  // Older rows move down; the new ones go on top, the newest at the very top.
  if (add < kRows)
    std::memmove(image_.scanLine(add), image_.scanLine(0), static_cast<std::size_t>(stride) * (kRows - add));
  for (int i = add - 1; i >= 0; --i) {
    const QVector<float>& row = rows[rows.size() - 1 - i];
    // The floor is the median of the band, followed slowly: a few strong
    // signals do not lift it, a changed volume is caught within a second.
    QVector<float> sorted = row;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const float median = sorted.isEmpty() ? -120.0f : sorted[sorted.size() / 2];
    floorDb_ = floorDb_ ? *floorDb_ + 0.2f * (median - *floorDb_) : median;
    auto* line = reinterpret_cast<QRgb*>(image_.scanLine(i));
    const int columns = std::min<int>(static_cast<int>(row.size()), image_.width());
    for (int c = 0; c < columns; ++c) line[c] = Colour(row[c] - *floorDb_);
  }
  update();
}

void Waterfall::setStatus(const morse::DecoderStatus& status) {
  const double hz = status.toneHz;
  const bool marksMoved =
      status.decodedSignals.size() != marks_.size() ||
      !std::equal(marks_.begin(), marks_.end(), status.decodedSignals.begin(),
                  [](const morse::DecodedSignal& a, const morse::DecodedSignal& b) {
                    return a.toneHz == b.toneHz && a.beacon == b.beacon;
                  });
  if (marksMoved) {
    marks_ = status.decodedSignals;
    update();
  }
  if (hz == markerHz_ && status.manualTone == held_ && status.locked == locked_) return;
  markerHz_ = hz;
  held_ = status.manualTone;
  locked_ = status.locked;
  update();
}

double Waterfall::hzAt(int x) const {
  const double share = (static_cast<double>(x) + 0.5) / std::max(1, width());
  return morse::WaterfallRows::kLowHz + share * (morse::WaterfallRows::kHighHz - morse::WaterfallRows::kLowHz);
}

int Waterfall::xOf(double hz) const {
  const double share =
      (hz - morse::WaterfallRows::kLowHz) / (morse::WaterfallRows::kHighHz - morse::WaterfallRows::kLowHz);
  return static_cast<int>(std::floor(share * width()));
}

void Waterfall::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(rect(), image_);
  // Scale: a tick every 100 Hz, labelled every 200 Hz.
  painter.setPen(QColor(255, 255, 255, 140));
  QFont small = font();
  small.setPointSizeF(7);
  painter.setFont(small);
  for (int hz = 400; hz < 1500; hz += 100) {
    const int x = xOf(hz);
    painter.drawLine(x, height() - 4, x, height());
    if (hz % 200 == 0) painter.drawText(x + 2, height() - 3, QString::number(hz));
  }
  // Every signal being decoded: a small mark at the top, the beacon's green.
  painter.setPen(QPen(QColor(0, 0, 0, 160), 1));
  for (const morse::DecodedSignal& signal : marks_) {
    const int x = xOf(signal.toneHz);
    painter.setBrush(signal.beacon ? beaconMarkColour() : QColor(255, 255, 255));
    painter.drawRect(x - 3, 10, 6, 6);
  }
  painter.setBrush(Qt::NoBrush);
  if (markerHz_ <= 0.0) return;
  const int x = xOf(markerHz_);
  // Red while tracked, magenta while held, on a dark edge to stand out of
  // a bright signal; dashed while the decoder only searches.
  const QColor colour = held_ ? QColor(255, 0, 255) : QColor(255, 40, 40);
  painter.setPen(QPen(QColor(0, 0, 0, 160), 3));
  painter.drawLine(x, 8, x, height() - 14);
  QPen pen(colour, held_ ? 2 : 1);
  if (!locked_ && !held_) pen.setStyle(Qt::DashLine);
  painter.setPen(pen);
  painter.drawLine(x, 8, x, height() - 14);
  painter.setPen(Qt::black);
  painter.setBrush(colour);
  const QPoint tip[3] = {{x - 5, 0}, {x + 5, 0}, {x, 8}};
  painter.drawPolygon(tip, 3);
}

void Waterfall::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  emit toneChosen(std::round(hzAt(static_cast<int>(event->position().x()))));
}

}  // namespace ui
