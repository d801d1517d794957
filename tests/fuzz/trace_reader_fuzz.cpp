// The reader of enciphered trace files, given a file of any bytes: it
// deciphers the whole blocks and drops a partial one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "memory_file.h"
#include "trace_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    if (!file.Hold(data, size)) return 0;
    const std::string text = test_trace::DecipherFile(file.Path());
    if (text.size() != size / 8 * 8) __builtin_trap();
    return 0;
}
