#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "events/event_ring.h"

namespace telvane {

// One string field of a record's fixed payload: where its pointer sits
// (offset from the start of the payload) and the text to copy behind the
// payload. A null text leaves the field null.
struct StringField {
    std::size_t offset;
    const char* text;
};

// Words a record needs: header, fixed payload and the copied strings.
// extra_bytes counts the appended raw bytes without their zero; pass
// has_extra when there are any (even none) so the zero is counted.
std::uint32_t RecordWords(std::size_t fixed_bytes, std::initializer_list<StringField> strings,
                          bool has_extra = false, std::size_t extra_bytes = 0);

// Writes one record into the ring: header, the fixed payload, then each
// non-null string with its zero in the order given, re-pointing its field at
// the copy. extra/extra_bytes are raw bytes appended after the strings (the
// datagram of a SIP message record), always followed by one zero byte;
// extra_field, when not SIZE_MAX, is the offset of a pointer field aimed at
// them. Returns false when the record does
// not fit (nothing is written then).
bool WriteRecord(EventRing& ring, std::uint16_t kind, const void* fixed, std::size_t fixed_bytes,
                 std::span<const StringField> strings, const void* extra = nullptr,
                 std::size_t extra_bytes = 0, std::size_t extra_field = SIZE_MAX);

std::uint32_t RecordWords(std::size_t fixed_bytes, std::span<const StringField> strings,
                          bool has_extra = false, std::size_t extra_bytes = 0);

}  // namespace telvane
