/*
 * Computes the two cues as samples, tone after tone, and wraps the same samples in a WAV header
 * for players that want a file.
 */
#include "stationui/station_sound.h"

#include <cmath>

namespace uartburn::stationui {
namespace {

struct Tone {
  double hertz;
  double seconds;  // 0 Hz: silence
};

void Append(std::vector<std::int16_t>& samples, const Tone& tone) {
  constexpr double Pi = 3.14159265358979323846;
  // Full level is 19660, well within 16 bits, so the rounded sample cannot overflow.
  constexpr double Loudness = 0.6 * 32767;
  constexpr double EdgeSeconds = 0.008;
  const int count = static_cast<int>(tone.seconds * CueSampleRate);
  // 0.008 s at 22050 Hz is 176 samples: sample 0 is silent, sample 88 at half level, and the last
  // ones fall the same way. A tone shorter than two edges never reaches full level.
  const int edge = static_cast<int>(EdgeSeconds * CueSampleRate);
  for (int i = 0; i < count; ++i) {
    double level = tone.hertz > 0 ? std::sin(2 * Pi * tone.hertz * i / CueSampleRate) : 0;
    // Faded in and out: a tone cut off sharply clicks.
    level *= std::min({1.0, static_cast<double>(i) / edge, static_cast<double>(count - i) / edge});
    samples.push_back(static_cast<std::int16_t>(std::lround(level * Loudness)));
  }
}

// Lowest byte first: 22050 (0x5622) in four bytes is 22 56 00 00.
void PutLittleEndian(QByteArray& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::vector<std::int16_t> CueSamples(SoundCue cue) {
  std::vector<std::int16_t> samples;
  if (cue == SoundCue::Failure) {
    for (const Tone& tone : {Tone{660, 0.18}, Tone{0, 0.04}, Tone{440, 0.30}}) {
      Append(samples, tone);
    }
  } else {
    for (int i = 0; i < 3; ++i) {
      Append(samples, {1320, 0.08});
      Append(samples, {0, 0.07});
    }
  }
  return samples;
}

QByteArray CueWave(SoundCue cue) {
  const std::vector<std::int16_t> samples = CueSamples(cue);
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  QByteArray wave("RIFF");
  // The RIFF size leaves out its own eight bytes: 4 for "WAVE", 24 for the format chunk and 8 for
  // the data chunk's header make 36.
  PutLittleEndian(wave, 36 + dataBytes, 4);
  wave.append("WAVEfmt ");
  PutLittleEndian(wave, 16, 4);  // the format chunk's size
  PutLittleEndian(wave, 1, 2);   // PCM
  PutLittleEndian(wave, 1, 2);   // mono
  PutLittleEndian(wave, CueSampleRate, 4);
  PutLittleEndian(wave, CueSampleRate * 2, 4);  // bytes per second
  PutLittleEndian(wave, 2, 2);                  // bytes per frame
  PutLittleEndian(wave, 16, 2);                 // bits per sample
  wave.append("data");
  PutLittleEndian(wave, dataBytes, 4);
  for (std::int16_t sample : samples) PutLittleEndian(wave, static_cast<std::uint16_t>(sample), 2);
  return wave;
}

}  // namespace uartburn::stationui
