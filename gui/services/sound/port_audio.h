#pragma once
// PortAudio is initialised once for the whole process and stays up until it
// ends: clips may still be draining on their threads while the program quits.
#include <portaudio.h>

#include <vector>

#include "sound_libraries/portaudio_devices.h"

// True when PortAudio could be initialised (ALSA and JACK kept quiet).
bool EnsurePortAudio();

// PortAudio device indices of the devices that can play (or record), in the
// order the program numbers them: playback device i is the i-th entry.
std::vector<PaDeviceIndex> PortAudioPlaybackDevices();
std::vector<PaDeviceIndex> PortAudioRecordDevices();
