#pragma once
// The one sound call the presenter makes, with the flags it passes.

constexpr unsigned SND_ASYNC = 0x0001;
constexpr unsigned SND_NODEFAULT = 0x0002;

// Starts playing a WAV file and returns at once; a sound still playing is stopped first.
// A missing or unplayable file, or no audio device, plays nothing and reports nothing.
// The name is in the file system's encoding (QFile::encodeName); a null name only stops the
// sound playing. Every call plays asynchronously and there is no default sound.
bool sndPlaySoundA(const char* fileName, unsigned flags);

// Opens the audio device, so that the first sound does not wait for it. Programs call it at
// start; sndPlaySoundA opens the device itself when it has not been opened yet. Opening is
// tried once: with no device every sound is silent.
void InitSound();

// Stops the sound and closes the device; the next call of InitSound or sndPlaySoundA opens it
// again.
void ShutdownSound();
