#include "ui/audio/AudioFileDecoder.h"

#include <QFileInfo>
#include <cmath>
#include <cstdint>
#include <memory>

#include "audiofile/AudioFileReader.h"
#include "audiofile/RecordingTime.h"
#include "ui/audio/DecoderThread.h"

namespace ui {

AudioFileDecoder::AudioFileDecoder(QObject* parent) : QObject(parent) {}

AudioFileDecoder::~AudioFileDecoder() { delete decoder_; }

bool AudioFileDecoder::isAudioFile(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == "wav" || suffix == "flac" || suffix == "ogg" || suffix == "oga";
}

QString AudioFileDecoder::fileFilter() { return tr("Recordings (*.wav *.flac *.ogg *.oga);;All files (*)"); }

bool AudioFileDecoder::start(const QString& path, QString* error) {
  if (isDecoding()) return false;
  std::shared_ptr<audio::AudioFileReader> reader;
  try {
    reader = std::make_shared<audio::AudioFileReader>(path.toStdString());
  } catch (const audio::AudioFileError& e) {
    *error = QString::fromStdString(e.what());
    return false;
  }
  // A FLAC whose writer was killed has no length in its header; it is
  // decoded all the same, with no progress to show.
  const bool lengthKnown = reader->frames() > 0 && reader->frames() < (std::int64_t{1} << 40);
  const qint64 totalSamples = lengthKnown ? reader->frames() : 0;
  // The recording ended when the file was last written.
  const std::optional<double> modified = audio::FileModificationTime(path.toStdString());
  const double startSeconds = modified.value_or(0.0) - (lengthKnown ? reader->durationSeconds() : 0.0);
  const auto startMs = static_cast<qint64>(std::llround(startSeconds * 1000.0));

  path_ = path;
  lines_ = 0;
  decoder_ = new DecoderThread(this);
  DecoderWorker* worker = &decoder_->worker();
  connect(worker, &DecoderWorker::report, this, [this](const DecoderReport& report) {
    emit this->report(report);
    // Each line as soon as it is decoded, so its frame shows at once.
    for (int i = 0; i < report.lines.size(); ++i) {
      ++lines_;
      emit line(report.lines[i] + '\n', i < report.starts.size() ? report.starts[i] : QDateTime());
    }
    for (const QString& label : report.cutLines) emit lineCut(label);
  });
  connect(worker, &DecoderWorker::fileDone, this, [this](bool cancelled) {
    // The thread is done with the file; it can go once this signal is out.
    decoder_->deleteLater();
    decoder_ = nullptr;
    emit finished(lines_, cancelled);
  });
  decoder_->post([worker, reader, startMs, totalSamples] {
    std::string failure;
    const DecoderWorker::Read read = [reader, &failure](float* buffer, std::size_t size) -> std::size_t {
      if (!failure.empty()) return 0;
      try {
        return reader->read(buffer, size);
      } catch (const audio::AudioFileError& e) {
        // A truncated file: what came before it is still decoded.
        failure = e.what();
        return 0;
      }
    };
    worker->decodeFile(read, reader->sampleRate(), totalSamples, startMs);
  });
  return true;
}

void AudioFileDecoder::cancel() {
  if (decoder_ != nullptr) decoder_->worker().cancel();
}

void AudioFileDecoder::holdTone(double hz) {
  if (decoder_ != nullptr) decoder_->worker().holdTone(hz);
}

void AudioFileDecoder::releaseTone() {
  if (decoder_ != nullptr) decoder_->worker().releaseTone();
}

}  // namespace ui
