// The brand file and the string files: both are resource files of named
// strings, read by one reader.
#include <cstddef>
#include <cstdint>

#include "brand/xrc_string_map.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    if (!file.Hold(data, size)) return 0;
    spStringMap map;
    LoadXrcStringMap(file.Path(), map);
    return 0;
}
