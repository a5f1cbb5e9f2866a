/*
 * A form for UDP audio input: the constructor fills the fields from the proposed settings, and
 * accept parses and checks the endpoint through audio::ParseUdpEndpoint, copying only a valid
 * entry into settings_ and closing the dialog. endpointText turns settings back into the text the
 * parser takes, so a proposal reopens as it was.
 */
#include "ui/shared/UdpDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "audiofile/UdpAudioReceiver.h"

namespace ui {
namespace {

// What SDR programs commonly send; the decoder takes any rate in between.
constexpr int kRates[] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000};

}  // namespace

UdpDialog::UdpDialog(const UdpSettings& proposed, QWidget* parent)
    : QDialog(parent),
      endpoint_(new QLineEdit(endpointText(proposed))),
      rate_(new QComboBox),
      channels_(new QComboBox),
      error_(new QLabel),
      settings_(proposed) {
  setWindowTitle(tr("Listen to UDP Audio"));
  endpoint_->setObjectName("udpEndpoint");
  endpoint_->setPlaceholderText(tr("[ADDRESS:]PORT"));
  rate_->setObjectName("udpRate");
  // Each item keeps its rate as data, read back in accept.
  for (int rate : kRates) rate_->addItem(tr("%1 Hz").arg(rate), rate);
  // A rate kept from an earlier choice stays offered.
  if (rate_->findData(proposed.sampleRate) < 0) rate_->addItem(tr("%1 Hz").arg(proposed.sampleRate), proposed.sampleRate);
  // findData now finds the proposed rate, whichever branch added it.
  rate_->setCurrentIndex(rate_->findData(proposed.sampleRate));
  channels_->setObjectName("udpChannels");
  channels_->addItem(tr("1 (mono)"), 1);
  channels_->addItem(tr("2 (stereo, mixed)"), 2);
  // Any channel count other than 2 shows as mono.
  channels_->setCurrentIndex(proposed.channels == 2 ? 1 : 0);
  error_->setObjectName("udpError");
  error_->setWordWrap(true);
  error_->hide();

  auto* hint = new QLabel(tr("16-bit signed little-endian samples, as gqrx and SDR++ send them. "
                             "A port alone listens on this machine only; 0.0.0.0:PORT on every network."));
  hint->setWordWrap(true);
  auto* form = new QFormLayout;
  form->addRow(tr("&Address and port:"), endpoint_);
  form->addRow(tr("&Sample rate:"), rate_);
  form->addRow(tr("&Channels:"), channels_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &UdpDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &UdpDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(hint);
  layout->addWidget(error_);
  layout->addWidget(buttons);
  // Room for the hint in three lines or so, and for an IPv6 address.
  setMinimumWidth(fontMetrics().averageCharWidth() * 56);
}

QString UdpDialog::endpointText(const UdpSettings& settings) {
  // An empty address shows as the port alone, which the hint says listens on this machine only.
  if (settings.address.isEmpty()) return QString::number(settings.port);
  const bool v6 = settings.address.contains(':');
  // Square brackets set an IPv6 address's colons apart from the port's, e.g. ::1 and 7355 give
  // [::1]:7355.
  return (v6 ? "[" + settings.address + "]:" : settings.address + ":") + QString::number(settings.port);
}

void UdpDialog::accept() {
  const QString text = endpoint_->text().trimmed();
  audio::UdpEndpoint endpoint;
  // An empty message means the text parsed and endpoint is filled; otherwise the message says why
  // not.
  std::string problem = audio::ParseUdpEndpoint(text.toStdString(), endpoint);
  // Port 0 would have the system choose one the sender cannot know.
  if (problem.empty() && endpoint.port == 0) problem = "port 0 is not one a sender can be told";
  if (!problem.empty()) {
    error_->setText(QString::fromStdString(problem));
    error_->show();
    adjustSize();  // the reason gets its own room, the rest keeps theirs
    endpoint_->setFocus();
    return;
  }
  settings_.address = text.contains(':') ? QString::fromStdString(endpoint.address) : QString();
  settings_.port = static_cast<quint16>(endpoint.port);
  settings_.sampleRate = rate_->currentData().toInt();
  settings_.channels = channels_->currentData().toInt();
  // Only here does the dialog close with settings_ complete.
  QDialog::accept();
}

}  // namespace ui
