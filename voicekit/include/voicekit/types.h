#pragma once

#include <cstddef>
#include <cstdint>

namespace voicekit {

// One entry of the kit's codec table, and the record SetSendCodec and
// SetRecPayloadType take. packet_size is in samples at the clock rate.
struct CodecInst {
    int pltype;
    char plname[32];
    int plfreq;
    int pacsize;
    int channels;
    int rate;
};

// Statistics of one channel. The first four fields describe what the channel
// receives (RFC 3550 receiver statistics); rtt_ms comes from the peer's RTCP
// reports. The word layout is relied on: packets_sent is the seventh 32-bit
// field.
struct CallStatistics {
    std::uint16_t fraction_lost;  // Q8, 0-255, since the previous report
    std::uint32_t cumulative_lost;
    std::uint32_t extended_max;  // extended highest sequence number received
    std::uint32_t jitter_samples;
    std::int32_t rtt_ms;
    std::int32_t bytes_sent;
    std::int32_t packets_sent;
    std::int32_t bytes_received;
    std::int32_t packets_received;
};
static_assert(offsetof(CallStatistics, packets_sent) == 6 * 4);

// A source of 16-bit mono samples at 16 kHz that the kit reads on its audio
// thread. Read fills buffer with up to length bytes and answers the number of
// bytes given; fewer than asked ends the playback.
class InStream {
  public:
    virtual int Read(void* buffer, int length) = 0;
    virtual ~InStream() = default;
};

// A sink of 16-bit mono samples at 16 kHz, written on the kit's audio thread.
class OutStream {
  public:
    virtual bool Write(const void* buffer, int length) = 0;
    virtual ~OutStream() = default;
};

// Packet transform applied to a channel's RTP and RTCP on the wire when the
// channel's encryption is on. The output buffer holds kMaxPacketBytes; a
// negative or zero bytes_out drops the packet.
class Encryption {
  public:
    static constexpr int kMaxPacketBytes = 1600;
    virtual void encrypt(int channel, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                         int* bytes_out) = 0;
    virtual void decrypt(int channel, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                         int* bytes_out) = 0;
    virtual void encrypt_rtcp(int channel, unsigned char* in_data, unsigned char* out_data,
                              int bytes_in, int* bytes_out) = 0;
    virtual void decrypt_rtcp(int channel, unsigned char* in_data, unsigned char* out_data,
                              int bytes_in, int* bytes_out) = 0;
    virtual ~Encryption() = default;
};

// Where an external media hook sits.
enum ProcessingType : int {
    kPlaybackPerChannel = 0,  // a channel's received audio, before it is played
    kPlaybackAllChannelsMixed = 1,
    kRecordingPerChannel = 2,  // the microphone audio of a channel, before it is sent
    kRecordingAllChannelsMixed = 3,
};

// Called on the kit's audio thread for each 10 ms frame; may change the
// samples in place. It must not call the kit.
class MediaProcess {
  public:
    virtual void Process(int channel, short* audio, int samples, int sampling_rate) = 0;
    virtual ~MediaProcess() = default;
};

// Which sound device the kit drives.
enum class AudioDeviceKind : int {
    kPortAudio = 0,  // the system's default capture and playout devices
    kFile = 1,       // capture from a WAV file (looped), playout into a WAV file
    kNull = 2,       // silence in, nothing out, paced by a clock
};

}  // namespace voicekit
