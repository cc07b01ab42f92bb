#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

namespace uartburn::stationui {

// What the operator is to hear: a board failed (it is retried or set aside), or a slot waits
// for the operator (paused, records that cannot be saved), and again every few seconds while
// it does.
enum class SoundCue { Failure, Pause };

// Plays a cue and returns at once; a cue while one plays replaces it.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  virtual void Play(SoundCue cue) = 0;
};

// The cues' sounds as 16-bit mono samples at this rate.
constexpr int CueSampleRate = 22050;

// A failure: two falling low tones; a pause: three short high beeps. Under a second each,
// with soft edges (no click).
std::vector<std::int16_t> CueSamples(SoundCue cue);
// The same as a WAV file's bytes, for players that take a file.
QByteArray CueWave(SoundCue cue);

// The system's audio (Qt Multimedia on Linux, the system's sound player on Windows); where
// the system has no audio output, the window system's bell.
std::unique_ptr<SoundOutput> SystemSound();

}  // namespace uartburn::stationui
