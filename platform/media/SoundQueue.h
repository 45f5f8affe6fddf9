#pragma once
// For tests that follow the device: what it still has to play of the sound started last, and a
// hold that stops it taking more.

#include <cstdint>

std::uint32_t QueuedSoundBytes();

// While held the device plays silence and takes nothing of what is queued; a sound started
// meanwhile waits whole. Holds the device opened later too; ShutdownSound lets go.
void HoldSound(bool held);
