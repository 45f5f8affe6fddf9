// sndPlaySoundA on SDL2's audio subsystem. One device, opened once, fed through SDL's queue:
// a new sound clears what is still queued, so it replaces the one playing.

#include "platform/media/MMSystem.h"
#include "platform/media/SoundQueue.h"

#include <SDL.h>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// The format the device is opened in; SDL converts to the hardware's format when it differs.
constexpr int kFrequency = 44100;
constexpr SDL_AudioFormat kFormat = AUDIO_S16SYS;
constexpr Uint8 kChannels = 2;

struct SoundDevice {
    std::mutex mutex;
    bool tried = false;
    bool subsystemUp = false;
    SDL_AudioDeviceID id = 0;
};

SoundDevice& Device() {
    static SoundDevice device;
    return device;
}

bool OpenLocked(SoundDevice& d) {
    if (d.tried) return d.id != 0;
    d.tried = true;
    // Else SDL installs its own SIGINT/SIGTERM handlers and the program no longer ends on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    d.subsystemUp = true;

    SDL_AudioSpec want{};
    want.freq = kFrequency;
    want.format = kFormat;
    want.channels = kChannels;
    want.samples = 1024;
    SDL_AudioSpec have{};
    d.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (d.id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        d.subsystemUp = false;
        return false;
    }
    SDL_PauseAudioDevice(d.id, 0);
    return true;
}

// The WAV's samples in the device's format; false when the file cannot be loaded or converted.
// The whole sound is converted in one pass (an SDL_AudioStream would keep back the tail that
// its resampler still holds).
bool LoadWav(const char* fileName, std::vector<Uint8>& samples) {
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(fileName, &spec, &buffer, &length)) return false;

    SDL_AudioCVT cvt{};
    const int built = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, kFormat,
                                        kChannels, kFrequency);
    bool ok = false;
    // SDL converts in an int-sized buffer; a sound that would not fit is not played.
    if (built >= 0 && std::uint64_t(length) * std::uint64_t(std::max(cvt.len_mult, 1)) <=
                          std::uint64_t(INT_MAX)) {
        samples.assign(std::size_t(length) * std::size_t(cvt.len_mult), 0);
        std::copy(buffer, buffer + length, samples.begin());
        cvt.buf = samples.data();
        cvt.len = int(length);
        if (built == 0 || SDL_ConvertAudio(&cvt) == 0) {
            samples.resize(built == 0 ? length : std::size_t(cvt.len_cvt));
            ok = true;
        }
    }
    SDL_FreeWAV(buffer);
    return ok;
}

} // namespace

bool sndPlaySoundA(const char* fileName, unsigned /*flags*/) {
    SoundDevice& d = Device();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!OpenLocked(d)) return false;

    std::vector<Uint8> samples;
    const bool loaded = fileName && LoadWav(fileName, samples);
    SDL_ClearQueuedAudio(d.id);
    if (!fileName) return true;
    if (!loaded) return false;
    if (!samples.empty() && SDL_QueueAudio(d.id, samples.data(), Uint32(samples.size())) != 0)
        return false;
    return true;
}

void InitSound() {
    SoundDevice& d = Device();
    std::lock_guard<std::mutex> lock(d.mutex);
    OpenLocked(d);
}

void ShutdownSound() {
    SoundDevice& d = Device();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (d.id != 0) SDL_CloseAudioDevice(d.id);
    if (d.subsystemUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    d.id = 0;
    d.subsystemUp = false;
    d.tried = false;
}

std::uint32_t QueuedSoundBytes() {
    SoundDevice& d = Device();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.id != 0 ? SDL_GetQueuedAudioSize(d.id) : 0;
}
