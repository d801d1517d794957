// The call records file, as the program reads it at login.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "memory_file.h"
#include "records/cdr_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    if (!file.Hold(data, size)) return 0;
    std::vector<spCDR> records;
    if (ReadCDRFile(file.Path(), records) == spCDRReadResult::kRead) {
        std::vector<const spCDR*> pointers;
        for (const spCDR& record : records) pointers.push_back(&record);
        (void)CDRDocumentText(pointers);
    }
    return 0;
}
