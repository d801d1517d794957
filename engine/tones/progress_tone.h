#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "tones/tone_text.h"
#include "voicekit/types.h"

namespace telvane::tones {

// A call's ring-back or busy tone as a stream the kit reads on its audio
// thread. Load runs under the engine lock while the kit may be reading, so
// the tone state has its own small lock.
class ProgressTone : public voicekit::InStream {
  public:
    void Load(std::string_view text, std::string_view default_text);

    // Always fills the whole buffer: the tone plays until it is stopped.
    int Read(void* buffer, int length) override;

  private:
    void Generate(std::int16_t* out, std::uint32_t count);

    std::mutex m_lock;
    ToneSpec m_spec;
    std::size_t m_position = 0;
    std::uint32_t m_elapsed = 0;
    std::uint32_t m_phase1 = 0;
    std::uint32_t m_phase2 = 0;
};

}  // namespace telvane::tones
