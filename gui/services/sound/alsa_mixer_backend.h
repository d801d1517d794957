#pragma once
// spMixerBackend on the ALSA simple mixer: mixer device N is the card "hw:N".
#include <memory>

#include "sound/mixer_backend.h"

std::unique_ptr<spMixerBackend> MakeAlsaMixerBackend();
