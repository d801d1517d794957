#pragma once

#include <cstdint>
#include <memory>

namespace telvane {

// The ring of 32-bit words that carries event records from the writer
// (engine thread, or an API operation) to ProcessEvents. A record starts with
// one header word: kind in the low half, length in words in the high half.
// Read index == write index means empty, so the writer never catches up with
// the reader. Guarded by the engine lock; the storage is shared so that a
// delivery in progress keeps it alive across Terminate.
class EventRing {
  public:
    static constexpr std::uint32_t kWords = 20000;

    void Allocate();
    void Free();
    bool allocated() const { return m_words != nullptr; }

    // Space for a record of `words` words, writing a filler record first when
    // the record only fits at the start; nullptr when it does not fit at all.
    // The caller fills the words and then calls Commit with the same count.
    std::uint32_t* Reserve(std::uint32_t words);
    void Commit(std::uint32_t words);

    bool Empty() const { return m_read == m_write; }
    // The record at the read index; valid while the ring is not empty.
    const std::uint32_t* Front() const { return m_words.get() + m_read; }
    // Moves past the front record.
    void Pop();

    std::uint32_t read_index() const { return m_read; }
    std::uint32_t write_index() const { return m_write; }
    // For tests of the edges: places both indices.
    void SetIndices(std::uint32_t read, std::uint32_t write) {
        m_read = read;
        m_write = write;
    }
    std::shared_ptr<std::uint32_t[]> storage() const { return m_words; }

    static std::uint32_t HeaderWord(std::uint16_t kind, std::uint16_t words) {
        return static_cast<std::uint32_t>(kind) | (static_cast<std::uint32_t>(words) << 16);
    }
    static std::uint16_t KindOf(std::uint32_t header) { return header & 0xFFFF; }
    static std::uint16_t LengthOf(std::uint32_t header) { return header >> 16; }

  private:
    std::shared_ptr<std::uint32_t[]> m_words;
    std::uint32_t m_read = 0;
    std::uint32_t m_write = 0;
};

}  // namespace telvane
