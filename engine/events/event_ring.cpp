#include "events/event_ring.h"

namespace telvane {

void EventRing::Allocate() {
    m_words = std::shared_ptr<std::uint32_t[]>(new std::uint32_t[kWords]());
    m_read = 0;
    m_write = 0;
}

void EventRing::Free() {
    m_words.reset();
    m_read = 0;
    m_write = 0;
}

std::uint32_t* EventRing::Reserve(std::uint32_t words) {
    if (!m_words || words == 0 || words > 0xFFFF) return nullptr;
    const std::uint32_t r = m_read;
    const std::uint32_t w = m_write;
    if (r > w) return words < r - w ? m_words.get() + w : nullptr;

    const std::uint32_t tail = kWords - w - (r == 0 ? 1 : 0);
    if (words <= tail) return m_words.get() + w;
    if (words < r) {
        // The filler covers the rest of the ring; its length always fits the
        // 16-bit field because kWords does.
        m_words[w] = HeaderWord(0, static_cast<std::uint16_t>(kWords - w));
        m_write = 0;
        return m_words.get();
    }
    return nullptr;
}

void EventRing::Commit(std::uint32_t words) {
    m_write = (m_write + words) % kWords;
}

void EventRing::Pop() {
    std::uint32_t length = LengthOf(m_words[m_read]);
    if (length == 0) length = 1;  // a broken header must not stall the reader
    m_read = (m_read + length) % kWords;
}

}  // namespace telvane
