#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "voicekit/types.h"

namespace telvane::tones {

// The keys touch tones and DTMF events know, each by its position.
constexpr char kKeyText[] = "0123456789*#ABCD!";

// Position of a key in kKeyText (0-16), or -1.
int KeyCode(char key);

// The engine's touch-tone feedback: a queue of key codes played as 100 ms
// of the key's tone pair and 50 ms of gap each. The engine enqueues under its
// lock while the kit reads on its audio thread; each queue position is
// written by one side only.
class TouchToneStream : public voicekit::InStream {
  public:
    static constexpr int kToneBytes = 3200;
    static constexpr int kGapBytes = 1600;
    static constexpr std::size_t kQueueSize = 64;  // one slot stays free

    // False when the queue is full.
    bool Enqueue(int code);
    // Empties the queue; only while the kit no longer reads the stream.
    void Stop();
    // True once a read produced nothing but silence after the queue ran dry.
    bool Finished() const { return m_finished.load(); }
    bool Empty() const { return m_read.load() == m_write.load(); }

    int Read(void* buffer, int length) override;

  private:
    void WriteKeyTone(int code, std::int16_t* out, int samples);

    std::array<std::atomic<std::uint8_t>, kQueueSize> m_queue{};
    std::atomic<std::size_t> m_read{0};
    std::atomic<std::size_t> m_write{0};
    std::atomic<bool> m_finished{true};
    int m_counter = 0;  // >0: tone bytes left, <0: gap bytes left
    std::uint32_t m_row_phase = 0;
    std::uint32_t m_column_phase = 0;
};

}  // namespace telvane::tones
