#include "locale/catalogue_check.h"

#include <cstdint>

#include "locale/plural_forms_check.h"

namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kMagicSwapped = 0xde120495;
constexpr std::size_t kHeaderBytes = 28;
// A major revision 1 catalogue adds system-dependent strings to the header.
constexpr std::size_t kRevisionOneHeaderBytes = 48;

class Reader {
  public:
    Reader(std::string_view bytes, bool swapped) : m_bytes(bytes), m_swapped(swapped) {}

    // The 32-bit word at offset; the caller checks that it lies within.
    std::uint32_t Word(std::uint64_t offset) const {
        std::uint32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            const auto byte = static_cast<std::uint8_t>(m_bytes[offset + k]);
            value |= static_cast<std::uint32_t>(byte) << (m_swapped ? 8 * (3 - k) : 8 * k);
        }
        return value;
    }
    // Whether count items of size bytes from offset lie within the bytes
    // (64-bit sums: no count or offset of 32 bits wraps them).
    bool Within(std::uint64_t offset, std::uint64_t count, std::uint64_t size) const {
        return offset <= m_bytes.size() && count * size <= m_bytes.size() - offset;
    }

    // A table of count (length, offset) pairs at table_offset: every
    // string with its closing NUL inside the bytes.
    std::string TableProblem(std::uint32_t table_offset, std::uint32_t count,
                             const char* name) const {
        if (table_offset % 4 != 0 || !Within(table_offset, count, 8))
            return std::string(name) + " table outside the file";
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint64_t entry = table_offset + std::uint64_t{8} * k;
            const std::uint64_t length = Word(entry);
            const std::uint64_t offset = Word(entry + 4);
            if (!Within(offset, length + 1, 1))
                return std::string(name) + " string " + std::to_string(k) + " outside the file";
            if (m_bytes[offset + length] != '\0')
                return std::string(name) + " string " + std::to_string(k) + " not terminated";
        }
        return {};
    }

  private:
    std::string_view m_bytes;
    bool m_swapped;
};

}  // namespace

std::string CatalogueProblem(std::string_view bytes) {
    if (bytes.size() > kCatalogueMaxBytes) return "too large";
    if (bytes.size() < kHeaderBytes) return "shorter than its header";
    bool swapped = false;
    if (Reader(bytes, false).Word(0) == kMagicSwapped)
        swapped = true;
    else if (Reader(bytes, false).Word(0) != kMagic)
        return "not a message catalogue";
    const Reader reader(bytes, swapped);
    const std::uint32_t major_revision = reader.Word(4) >> 16;
    if (major_revision > 1) return "unknown revision";
    const std::uint32_t count = reader.Word(8);
    const std::uint32_t originals = reader.Word(12);
    const std::uint32_t translations = reader.Word(16);
    const std::uint32_t hash_size = reader.Word(20);
    const std::uint32_t hash_offset = reader.Word(24);
    // The toolkit reads the first entry, the catalogue's own header, in any
    // case.
    if (count == 0) return "no entries";

    if (std::string problem = reader.TableProblem(originals, count, "original"); !problem.empty())
        return problem;
    if (std::string problem = reader.TableProblem(translations, count, "translation");
        !problem.empty())
        return problem;

    // With an empty first original, the first translation is the header,
    // whose plural rule the toolkit parses.
    if (bytes[reader.Word(originals + 4)] == '\0') {
        const std::string_view header =
            bytes.substr(reader.Word(translations + 4), reader.Word(translations));
        if (std::string problem = PluralFormsProblem(header); !problem.empty()) return problem;
    }

    // Hash entries name a string by its index plus one (0: empty slot); a
    // major revision 1 catalogue may also name its system-dependent
    // strings, which follow the others.
    std::uint64_t strings = count;
    if (major_revision == 1) {
        if (bytes.size() < kRevisionOneHeaderBytes) return "shorter than its header";
        strings += reader.Word(36);
    }
    if (hash_size == 0) return {};
    if (hash_offset % 4 != 0 || !reader.Within(hash_offset, hash_size, 4))
        return "hash table outside the file";
    for (std::uint32_t k = 0; k < hash_size; ++k) {
        if (reader.Word(hash_offset + std::uint64_t{4} * k) > strings)
            return "hash table names a string that does not exist";
    }
    return {};
}
