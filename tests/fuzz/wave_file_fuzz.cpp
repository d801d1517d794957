// WAV files the program plays (the dial tone and the sounds the settings
// name): the RIFF check, then the whole sound read through libsndfile.
#include <cstddef>
#include <cstdint>
#include <string>

#include "memory_file.h"
#include "sound/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    if (!file.Hold(data, size)) return 0;
    std::string reason;
    (void)LoadWaveFile(file.Path(), reason);
    return 0;
}
