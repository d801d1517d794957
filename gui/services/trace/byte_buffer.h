#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A growable byte buffer with a read and a write position. The unread bytes
// lie between the two; Compact moves them to the start so that the room
// behind them can be filled again.
class spByteBuffer {
  public:
    spByteBuffer() = default;
    // Allocates capacity bytes; when that fails the buffer is empty.
    explicit spByteBuffer(std::size_t capacity);

    spByteBuffer(const spByteBuffer&) = delete;
    spByteBuffer& operator=(const spByteBuffer&) = delete;
    spByteBuffer(spByteBuffer&&) noexcept = default;
    spByteBuffer& operator=(spByteBuffer&&) noexcept = default;

    // Grows the storage to at least n bytes, keeping every byte up to the
    // write position. 0 on success, -1 when the storage cannot be had.
    int Reserve(std::size_t n);
    // Moves the unread bytes to the start of the storage.
    void Compact();
    // Adds length bytes behind the unread ones, growing as needed; 0 or -1.
    int Append(const std::uint8_t* bytes, std::size_t length);

    const std::uint8_t* Unread() const { return m_data.get() + m_read; }
    std::size_t UnreadLength() const { return m_write - m_read; }
    std::size_t Capacity() const { return m_capacity; }
    // The room behind the unread bytes, for a producer that writes in place
    // and then calls Commit with the number of bytes it wrote.
    std::uint8_t* Room() { return m_data.get() + m_write; }
    std::size_t RoomLength() const { return m_capacity - m_write; }
    void Commit(std::size_t length);
    // Marks length unread bytes as read.
    void Consume(std::size_t length);
    // Drops every unread byte.
    void Clear() { m_read = m_write = 0; }

  private:
    std::size_t m_capacity = 0;
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_read = 0;
    std::size_t m_write = 0;
};
