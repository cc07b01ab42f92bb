// The system's audio through Qt Multimedia (PulseAudio or PipeWire on a Linux desktop).
#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include "stationui/station_sound.h"

namespace uartburn::stationui {
namespace {

// A cue's samples as the sink reads them, made once.
QByteArray CuePcm(SoundCue cue) {
  const std::vector<std::int16_t> samples = CueSamples(cue);
  return QByteArray(reinterpret_cast<const char*>(samples.data()),
                    static_cast<qsizetype>(samples.size() * sizeof(std::int16_t)));
}

class QtSound : public SoundOutput {
 public:
  QtSound() : failure_(CuePcm(SoundCue::Failure)), pause_(CuePcm(SoundCue::Pause)) {}

  void Play(SoundCue cue) override {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    QAudioFormat format;
    format.setSampleRate(CueSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isNull() || !device.isFormatSupported(format)) {
      QApplication::beep();  // no audio output: the bell is all there is
      return;
    }
    // The sound playing stops for the new one.
    sink_.reset();
    buffer_.close();
    buffer_.setData(cue == SoundCue::Failure ? failure_ : pause_);  // shared, not copied
    buffer_.open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(device, format);
    sink_->start(&buffer_);
    if (sink_->error() != QAudio::NoError) QApplication::beep();
  }

 private:
  const QByteArray failure_;
  const QByteArray pause_;
  QBuffer buffer_;
  std::unique_ptr<QAudioSink> sink_;  // before the buffer it reads goes
};

}  // namespace

std::unique_ptr<SoundOutput> SystemSound() {
  return std::make_unique<QtSound>();
}

}  // namespace uartburn::stationui
