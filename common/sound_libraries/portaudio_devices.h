#pragma once

#include <portaudio.h>

#include <vector>

// The sound devices by number, as the program's device lists show them and
// the voice kit opens them: the n-th PortAudio device that can record (or
// play). The program hands such numbers to the engine, so both count the
// same way. PortAudio must be initialised.
std::vector<PaDeviceIndex> PortAudioDevices(bool recording);

// The PortAudio index of device number `number` of the list, the system's
// default for -1, paNoDevice for a number outside the list or when there is
// no default.
PaDeviceIndex PortAudioDeviceAt(int number, bool recording);
