// The system's sound player: PlaySound from memory, asynchronously.
#include <windows.h>

#include <mmsystem.h>

#include "stationui/station_sound.h"

namespace uartburn::stationui {
namespace {

class WindowsSound : public SoundOutput {
 public:
  WindowsSound() : failure_(CueWave(SoundCue::Failure)), pause_(CueWave(SoundCue::Pause)) {}
  ~WindowsSound() override { PlaySoundW(nullptr, nullptr, 0); }  // stops before the bytes go

  void Play(SoundCue cue) override {
    const QByteArray& wave = cue == SoundCue::Failure ? failure_ : pause_;
    // A new sound replaces the one playing; without a sound device, the system's warning.
    if (!PlaySoundW(reinterpret_cast<LPCWSTR>(wave.constData()), nullptr,
                    SND_MEMORY | SND_ASYNC | SND_NODEFAULT)) {
      MessageBeep(cue == SoundCue::Failure ? MB_ICONHAND : MB_ICONEXCLAMATION);
    }
  }

 private:
  const QByteArray failure_;
  const QByteArray pause_;
};

}  // namespace

std::unique_ptr<SoundOutput> SystemSound() {
  return std::make_unique<WindowsSound>();
}

}  // namespace uartburn::stationui
