/*
 * Sizes and writes event records into the ring of 32-bit words. RecordWords counts the words a
 * record needs, and the initializer_list overload forwards to the span one. WriteRecord reserves
 * that many words, fills in the header, fixed payload, string copies and optional raw bytes, then
 * commits. Each string field inside the payload is re-pointed at its own copy in the same record.
 */
#include "events/record_writer.h"

#include <cstring>

namespace telvane {

std::uint32_t RecordWords(std::size_t fixed_bytes, std::initializer_list<StringField> strings,
                          bool has_extra, std::size_t extra_bytes) {
    return RecordWords(fixed_bytes, std::span<const StringField>(strings.begin(), strings.size()),
                       has_extra, extra_bytes);
}

std::uint32_t RecordWords(std::size_t fixed_bytes, std::span<const StringField> strings,
                          bool has_extra, std::size_t extra_bytes) {
    // Four bytes of header, and one more byte after the raw extra bytes for their terminating
    // zero.
    std::size_t bytes = 4 + fixed_bytes + (has_extra ? extra_bytes + 1 : 0);
    for (const StringField& field : strings) {
        if (field.text) bytes += std::strlen(field.text) + 1;
    }
    // Rounds up to whole words: 4 header + 44 fixed + "abc" with its zero (4) = 52 bytes gives 13
    // words, while 53 bytes gives 14.
    return static_cast<std::uint32_t>((bytes - 1) / 4 + 1);
}

bool WriteRecord(EventRing& ring, std::uint16_t kind, const void* fixed, std::size_t fixed_bytes,
                 std::span<const StringField> strings, const void* extra, std::size_t extra_bytes,
                 std::size_t extra_field) {
    const bool has_extra = extra != nullptr;
    const std::uint32_t words = RecordWords(fixed_bytes, strings, has_extra, extra_bytes);
    // The header holds the length in 16 bits, so a longer record is refused before anything is
    // reserved.
    if (words > 0xFFFF) return false;
    std::uint32_t* record = ring.Reserve(words);
    if (!record) return false;

    record[0] = EventRing::HeaderWord(kind, static_cast<std::uint16_t>(words));
    auto* payload = reinterpret_cast<unsigned char*>(record + 1);
    std::memcpy(payload, fixed, fixed_bytes);
    unsigned char* tail = payload + fixed_bytes;
    for (const StringField& field : strings) {
        const char* copy = nullptr;
        if (field.text) {
            const std::size_t length = std::strlen(field.text) + 1;
            std::memcpy(tail, field.text, length);
            copy = reinterpret_cast<const char*>(tail);
            tail += length;
        }
        // Stored with memcpy because the pointer field may sit only on a 4-byte boundary; a null
        // text stores a null pointer.
        std::memcpy(payload + field.offset, &copy, sizeof copy);
    }
    if (has_extra) {
        if (extra_bytes) std::memcpy(tail, extra, extra_bytes);
        tail[extra_bytes] = 0;
        if (extra_field != SIZE_MAX) {
            const void* copy = tail;
            std::memcpy(payload + extra_field, &copy, sizeof copy);
        }
        tail += extra_bytes + 1;
    }
    // Zero the slack of the last word so records are reproducible.
    auto* end = reinterpret_cast<unsigned char*>(record + words);
    if (tail < end) std::memset(tail, 0, static_cast<std::size_t>(end - tail));
    // Committed only after every byte of the record, slack included, has been written.
    ring.Commit(words);
    return true;
}

}  // namespace telvane
