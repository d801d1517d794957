#pragma once

namespace voicekit {

// ALSA and JACK write their own complaints to stderr while PortAudio looks
// for devices (dozens of lines on a machine without a sound card). The kit
// says what matters once, in its own words; this turns theirs off for the
// process. Idempotent; call before PortAudio starts.
void QuietSoundLibraries();

// Writes the kit's one line about a missing sound device.
void ReportNoSoundDevice();

}  // namespace voicekit
