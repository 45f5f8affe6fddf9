#pragma once
// What the device still has to play of the sound started last (for tests that wait for it).

#include <cstdint>

std::uint32_t QueuedSoundBytes();
