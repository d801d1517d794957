#include "tones/touch_tones.h"

#include <algorithm>
#include <cstring>

#include "tones/sine_tables.h"

namespace telvane::tones {
namespace {

// The feedback pairs are the system's own, about 5% above the signalling
// pairs; they are only heard locally, never sent.
constexpr double kRowHz[] = {733.5, 811.0, 896.5, 985.5};
constexpr double kColumnHz[] = {1272.5, 1391.5, 1570.0};

struct KeyPair {
    int row;  // -1: silence
    int column;
};

KeyPair PairOf(int code) {
    if (code >= 1 && code <= 9) return {(code - 1) / 3, (code - 1) % 3};
    if (code == 0) return {3, 1};
    if (code == 10) return {3, 0};
    if (code == 11) return {3, 2};
    return {-1, -1};
}

std::uint32_t Increment(double hz) {
    return static_cast<std::uint32_t>(hz * 2.048);
}

}  // namespace

int KeyCode(char key) {
    if (key == '\0') return -1;
    const char* found = std::strchr(kKeyText, key);
    return found ? static_cast<int>(found - kKeyText) : -1;
}

bool TouchToneStream::Enqueue(int code) {
    const std::size_t write = m_write.load();
    const std::size_t next = (write + 1) % kQueueSize;
    if (next == m_read.load()) return false;
    m_queue[write].store(static_cast<std::uint8_t>(code));
    m_write.store(next);
    m_finished.store(false);
    return true;
}

void TouchToneStream::Stop() {
    m_read.store(m_write.load());
    m_counter = 0;
    m_finished.store(true);
}

int TouchToneStream::Read(void* buffer, int length) {
    if (length <= 0) return 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    int done = 0;
    while (done < length) {
        const int left = length - done;
        if (m_counter > 0) {
            const int take = std::min(m_counter, left) & ~1;
            const int code = m_queue[m_read.load()].load();
            WriteKeyTone(code, reinterpret_cast<std::int16_t*>(bytes + done), take / 2);
            done += take;
            m_counter -= take;
            if (take == 0) break;
            if (m_counter == 0) m_counter = -kGapBytes;
        } else if (m_counter < 0) {
            const int take = std::min(-m_counter, left);
            std::memset(bytes + done, 0, static_cast<std::size_t>(take));
            done += take;
            m_counter += take;
            if (m_counter == 0) m_read.store((m_read.load() + 1) % kQueueSize);
        } else if (Empty()) {
            std::memset(bytes + done, 0, static_cast<std::size_t>(left));
            m_finished.store(done == 0);
            return length;
        } else {
            m_counter = kToneBytes;
        }
    }
    if (done < length) std::memset(bytes + done, 0, static_cast<std::size_t>(length - done));
    m_finished.store(false);
    return length;
}

void TouchToneStream::WriteKeyTone(int code, std::int16_t* out, int samples) {
    const KeyPair pair = PairOf(code);
    if (pair.row < 0) {
        std::memset(out, 0, static_cast<std::size_t>(samples) * sizeof(std::int16_t));
        return;
    }
    const auto& sine = TouchSine();
    const std::uint32_t row_step = Increment(kRowHz[pair.row]);
    const std::uint32_t column_step = Increment(kColumnHz[pair.column]);
    for (int i = 0; i < samples; ++i) {
        out[i] = static_cast<std::int16_t>(sine[(m_row_phase >> 8) & 127] +
                                           sine[(m_column_phase >> 8) & 127]);
        m_row_phase += row_step;
        m_column_phase += column_step;
    }
}

}  // namespace telvane::tones
