// sndPlaySoundA on SDL2's audio subsystem. One device, opened once, fed through SDL's queue:
// a new sound clears what is still queued, so it replaces the one playing. SDL and the many
// libraries it pulls in are loaded when the device is first opened, not at program start.

#include "platform/media/MMSystem.h"
#include "platform/media/SoundQueue.h"

#include <SDL.h>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <dlfcn.h>
#include <mutex>
#include <vector>

namespace {

// The format the device is opened in; SDL converts to the hardware's format when it differs.
constexpr int kFrequency = 44100;
constexpr SDL_AudioFormat kFormat = AUDIO_S16SYS;
constexpr Uint8 kChannels = 2;

// The SDL functions used here, looked up in the library once.
#define QUIZ_SDL_FUNCTIONS(X)                                                                      \
    X(SDL_SetHint)                                                                                 \
    X(SDL_InitSubSystem)                                                                           \
    X(SDL_QuitSubSystem)                                                                           \
    X(SDL_OpenAudioDevice)                                                                         \
    X(SDL_PauseAudioDevice)                                                                        \
    X(SDL_CloseAudioDevice)                                                                        \
    X(SDL_RWFromFile)                                                                              \
    X(SDL_LoadWAV_RW)                                                                              \
    X(SDL_FreeWAV)                                                                                 \
    X(SDL_BuildAudioCVT)                                                                           \
    X(SDL_ConvertAudio)                                                                            \
    X(SDL_ClearQueuedAudio)                                                                        \
    X(SDL_QueueAudio)                                                                              \
    X(SDL_GetQueuedAudioSize)

struct Sdl {
#define QUIZ_SDL_POINTER(name) decltype(&::name) name = nullptr;
    QUIZ_SDL_FUNCTIONS(QUIZ_SDL_POINTER)
#undef QUIZ_SDL_POINTER
};

// nullptr when the library or one of its functions is missing: every sound is then silent.
const Sdl* LoadSdl() {
    static const Sdl* const sdl = []() -> const Sdl* {
        void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        static Sdl functions;
        bool complete = true;
#define QUIZ_SDL_LOOKUP(name)                                                                      \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));                       \
    complete = complete && functions.name;
        QUIZ_SDL_FUNCTIONS(QUIZ_SDL_LOOKUP)
#undef QUIZ_SDL_LOOKUP
        return complete ? &functions : nullptr;
    }();
    return sdl;
}

struct SoundDevice {
    std::mutex mutex;
    bool tried = false;
    bool subsystemUp = false;
    bool held = false;
    SDL_AudioDeviceID id = 0;
};

SoundDevice& Device() {
    static SoundDevice device;
    return device;
}

bool OpenLocked(SoundDevice& d) {
    if (d.tried) return d.id != 0;
    d.tried = true;
    const Sdl* sdl = LoadSdl();
    if (!sdl) return false;
    // Else SDL installs its own SIGINT/SIGTERM handlers and the program no longer ends on them.
    sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    d.subsystemUp = true;

    SDL_AudioSpec want{};
    want.freq = kFrequency;
    want.format = kFormat;
    want.channels = kChannels;
    want.samples = 1024;
    SDL_AudioSpec have{};
    d.id = sdl->SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (d.id == 0) {
        sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
        d.subsystemUp = false;
        return false;
    }
    sdl->SDL_PauseAudioDevice(d.id, d.held ? 1 : 0);
    return true;
}

// The WAV's samples in the device's format; false when the file cannot be loaded or converted.
// The whole sound is converted in one pass (an SDL_AudioStream would keep back the tail that
// its resampler still holds).
bool LoadWav(const Sdl& sdl, const char* fileName, std::vector<Uint8>& samples) {
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!sdl.SDL_LoadWAV_RW(sdl.SDL_RWFromFile(fileName, "rb"), 1, &spec, &buffer, &length))
        return false;

    SDL_AudioCVT cvt{};
    const int built = sdl.SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, kFormat,
                                            kChannels, kFrequency);
    bool ok = false;
    // SDL converts in an int-sized buffer; a sound that would not fit is not played.
    if (built >= 0 && std::uint64_t(length) * std::uint64_t(std::max(cvt.len_mult, 1)) <=
                          std::uint64_t(INT_MAX)) {
        samples.assign(std::size_t(length) * std::size_t(cvt.len_mult), 0);
        std::copy(buffer, buffer + length, samples.begin());
        cvt.buf = samples.data();
        cvt.len = int(length);
        if (built == 0 || sdl.SDL_ConvertAudio(&cvt) == 0) {
            samples.resize(built == 0 ? length : std::size_t(cvt.len_cvt));
            ok = true;
        }
    }
    sdl.SDL_FreeWAV(buffer);
    return ok;
}

} // namespace

bool sndPlaySoundA(const char* fileName, unsigned /*flags*/) {
    SoundDevice& d = Device();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!OpenLocked(d)) return false;

    // The device is open, so SDL is loaded.
    const Sdl& sdl = *LoadSdl();
    std::vector<Uint8> samples;
    const bool loaded = fileName && LoadWav(sdl, fileName, samples);
    sdl.SDL_ClearQueuedAudio(d.id);
    if (!fileName) return true;
    if (!loaded) return false;
    if (!samples.empty() && sdl.SDL_QueueAudio(d.id, samples.data(), Uint32(samples.size())) != 0)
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
    const Sdl* sdl = LoadSdl();
    if (sdl && d.id != 0) sdl->SDL_CloseAudioDevice(d.id);
    if (sdl && d.subsystemUp) sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
    d.id = 0;
    d.subsystemUp = false;
    d.tried = false;
    d.held = false;
}

std::uint32_t QueuedSoundBytes() {
    SoundDevice& d = Device();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.id != 0 ? LoadSdl()->SDL_GetQueuedAudioSize(d.id) : 0;
}

void HoldSound(bool held) {
    SoundDevice& d = Device();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.held = held;
    // SDL pauses under the device's lock: no buffer is being taken when this returns.
    if (d.id != 0) LoadSdl()->SDL_PauseAudioDevice(d.id, held ? 1 : 0);
}
