#pragma once
// A far end's voice without a user agent: PCMU RTP carrying a sine tone,
// 20 ms a packet, sent from a loopback port to one destination until
// destroyed. For scripted far ends (early media, announcements).

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace peers {

class RtpTone {
  public:
    RtpTone(const std::string& ip, double tone_hz);
    ~RtpTone();
    RtpTone(const RtpTone&) = delete;
    RtpTone& operator=(const RtpTone&) = delete;

    // The port packets leave from (the one to name in an SDP).
    uint16_t port() const { return m_port; }
    // Starts sending to ip:port; once only.
    void Start(const std::string& ip, uint16_t port);
    int packets_sent() const { return m_sent.load(); }

  private:
    void Run(const std::string& ip, uint16_t port);

    int m_fd = -1;
    uint16_t m_port = 0;
    std::vector<uint8_t> m_payload;  // one second of the tone, PCMU
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    std::thread m_thread;
};

// PCMU (G.711 mu-law) of 16-bit samples, through libsndfile's encoder.
std::vector<uint8_t> EncodeMuLaw(const std::vector<int16_t>& samples);

// The audio address and port of an SDP text: the media-level connection
// line when there is one, else the session's; an empty ip when the text
// holds no audio line.
struct SdpAudio {
    std::string ip;
    uint16_t port = 0;
};
SdpAudio SdpAudioOf(const std::string& sdp);

}  // namespace peers
