/*
 * Keeps spByteBuffer's bytes in one heap array, replaced by a larger copy when it must grow.
 * Allocations use nothrow new, so failures come back as -1 or an empty buffer instead of
 * exceptions.
 */
#include "trace/byte_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr std::size_t kGrowthStep = 512;
}

spByteBuffer::spByteBuffer(std::size_t capacity)
    : m_data(new (std::nothrow) std::uint8_t[capacity]) {
    if (m_data) m_capacity = capacity;
}

int spByteBuffer::Reserve(std::size_t n) {
    if (m_capacity >= n) return 0;
    std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[n]);
    if (!grown) return -1;
    // Only bytes below the write position are copied; the room beyond it holds nothing yet.
    if (m_write > 0) std::memcpy(grown.get(), m_data.get(), m_write);
    m_data = std::move(grown);
    m_capacity = n;
    return 0;
}

void spByteBuffer::Compact() {
    if (m_read == 0) return;
    const std::size_t unread = m_write - m_read;
    if (unread > 0) std::memmove(m_data.get(), m_data.get() + m_read, unread);
    m_read = 0;
    m_write = unread;
}

int spByteBuffer::Append(const std::uint8_t* bytes, std::size_t length) {
    Compact();
    if (RoomLength() < length) {
        // Rounded up to a multiple of 512 above capacity plus length, e.g. capacity 100 and length
        // 600 give 1212 / 512 * 512 = 1024.
        const std::size_t wanted = (m_capacity + length + kGrowthStep) / kGrowthStep * kGrowthStep;
        Reserve(wanted);
        // Reserve's result is not looked at; the room is checked again instead.
        if (RoomLength() < length) return -1;
    }
    if (length > 0) std::memcpy(m_data.get() + m_write, bytes, length);
    m_write += length;
    return 0;
}

void spByteBuffer::Commit(std::size_t length) {
    // Clamped to the room so that the write position never passes the capacity.
    m_write += std::min(length, RoomLength());
}

void spByteBuffer::Consume(std::size_t length) {
    // Clamped so that the read position never passes the write position.
    m_read += std::min(length, UnreadLength());
}
