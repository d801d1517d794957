#include "sound/mixer_backend.h"

#include "sound/alsa_mixer_backend.h"

namespace {

std::unique_ptr<spMixerBackend>& Installed() {
    static std::unique_ptr<spMixerBackend> backend;
    return backend;
}

}  // namespace

spMixerBackend& GetMixerBackend() {
    auto& backend = Installed();
    if (!backend) backend = MakeAlsaMixerBackend();
    return *backend;
}

void SetMixerBackend(std::unique_ptr<spMixerBackend> backend) {
    Installed() = std::move(backend);
}
