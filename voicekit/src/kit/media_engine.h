#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/audio_device.h"
#include "audio/frame.h"
#include "dsp/voice_processor.h"
#include "kit/last_error.h"
#include "net/datagram_socket.h"
#include "net/io_loop.h"
#include "voicekit/types.h"

namespace voicekit {

class Channel;

// The running kit between Init and Terminate: the channel table, the sound
// device and its frame processing, and the network thread.
//
// Every 10 ms the device thread calls OnFrame, which holds the frame lock
// while it runs the microphone through the voice processor, feeds each
// sending channel and mixes each playing one. Whoever changes what that path
// reads takes the frame lock too, so that after the change returns no frame
// uses the old state (hooks and streams included).
class MediaEngine final : public AudioFrameSink {
  public:
    static constexpr int kMaxChannels = 64;

    MediaEngine(std::unique_ptr<AudioDevice> device, const DatagramSocket::HookSlot& hooks,
                const DatagramSocket::EncryptionSlot& encryption, LastErrorSlot& error);
    ~MediaEngine() override;
    MediaEngine(const MediaEngine&) = delete;
    MediaEngine& operator=(const MediaEngine&) = delete;

    bool Start();

    int CreateChannel();
    bool DeleteChannel(int id);
    std::shared_ptr<Channel> Find(int id);

    std::unique_lock<std::mutex> LockFrames() { return std::unique_lock(m_frame_mutex); }
    // After a channel's sockets or activity changed (no frame lock held).
    void ChannelsChanged();

    // Frame lock held.
    VoiceProcessor& Processor() { return m_processor; }
    void UpdateVad();
    void SetMicrophoneRecorder(OutStream* stream) { m_microphone_recorder = stream; }
    bool RecordingMicrophone() const { return m_microphone_recorder != nullptr; }

    const char* DeviceName() const { return m_device->Name(); }
    // Puts device in the place of the current one, running when that one ran
    // (tried once when it did not). false: device cannot run, and the kit
    // stays on the current one.
    bool SwapDevice(std::unique_ptr<AudioDevice> device);

    // Any thread. Software gains, kMaxVolume being unity.
    static constexpr unsigned kMaxVolume = 255;
    void SetSpeakerVolume(unsigned volume) { m_speaker_volume = volume; }
    unsigned SpeakerVolume() const { return m_speaker_volume; }
    void SetMicVolume(unsigned volume) { m_mic_volume = volume; }
    unsigned MicVolume() const { return m_mic_volume; }
    unsigned InputLevel() const { return m_input_level.load(std::memory_order_relaxed); }

    void OnFrame(const std::int16_t* capture, std::int16_t* playout) override;
    int FramesPerWake() const override { return m_frames_per_wake.load(std::memory_order_relaxed); }
    // A device that wakes once a packet reads the channels' RTP itself, just
    // before it plays: the network thread then need not wake for each packet,
    // and no packet waits longer to be played.
    void OnWakeUp() override;
    // Any thread: whether the device thread reads the RTP now.
    bool DeviceReadsRtp() const { return m_io.RtpReleased(); }

  private:
    IoLoop::ChannelList ChannelList();
    void UpdateDevice();
    // After the device started, stopped or changed.
    void NoteDevice() { m_io.SetRtpElsewhere(m_device_running && m_device->WakesOncePerPacket()); }
    // The microphone with every other conference channel's voice.
    void ConferenceSend(Channel& channel, const std::int16_t* microphone, bool speech);

    // Before any channel's sockets.
    ArrivalStamping m_stamping;
    LastErrorSlot& m_error;
    const DatagramSocket::HookSlot& m_hooks;
    const DatagramSocket::EncryptionSlot& m_encryption;
    std::unique_ptr<AudioDevice> m_device;
    bool m_device_running = false;

    std::mutex m_table_mutex;
    std::array<std::shared_ptr<Channel>, kMaxChannels> m_channels;

    std::mutex m_frame_mutex;
    std::vector<Channel*> m_frame_channels;
    VoiceProcessor m_processor;
    OutStream* m_microphone_recorder = nullptr;
    std::int16_t m_last_playout[kFrameSamples] = {};
    std::atomic<unsigned> m_speaker_volume{kMaxVolume};
    std::atomic<unsigned> m_mic_volume{kMaxVolume};
    std::atomic<unsigned> m_input_level{0};
    std::atomic<int> m_frames_per_wake{1};
    std::vector<DatagramSocket::Received> m_received;  // the device thread's

    IoLoop m_io;
};

}  // namespace voicekit
