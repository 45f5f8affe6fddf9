#pragma once
// The one sound call the presenter makes, with the flags it passes.

constexpr unsigned SND_ASYNC = 0x0001;
constexpr unsigned SND_NODEFAULT = 0x0002;

// Starts playing a WAV file and returns at once; a sound still playing is stopped first.
// A missing or unplayable file, or no audio device, plays nothing and reports nothing.
bool sndPlaySoundA(const char* fileName, unsigned flags);
