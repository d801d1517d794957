#pragma once

// ALSA and JACK write their own complaints to stderr while PortAudio looks
// for devices (dozens of lines on a machine without a sound card). Both
// deliverables start PortAudio: each says what matters in its own words and
// calls this first. Turns the libraries' messages off for the process;
// idempotent; call before PortAudio starts.
void QuietSoundLibraries();
