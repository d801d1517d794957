#pragma once
// The kit's external encryption for calls whose RTP and RTCP are scrambled
// (parameter 59 bit 1): each outgoing packet takes the next entry of the
// scrambler's key, RTP and RTCP each from a counter of their own that starts
// at a random entry; incoming packets name their entry themselves. The kit
// calls it on its own threads; a repeated or skipped entry does no harm, so
// the counters need no lock beyond being whole 32-bit values.

#include <voicekit/types.h>

#include <atomic>
#include <cstdint>

namespace telvane::media {

class ScrambleCall final : public voicekit::Encryption {
  public:
    ScrambleCall();

    void encrypt(int channel, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                 int* bytes_out) override;
    void decrypt(int channel, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                 int* bytes_out) override;
    void encrypt_rtcp(int channel, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                      int* bytes_out) override;
    void decrypt_rtcp(int channel, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                      int* bytes_out) override;

  private:
    std::atomic<std::uint32_t> m_rtp_counter;
    std::atomic<std::uint32_t> m_rtcp_counter;
};

}  // namespace telvane::media
