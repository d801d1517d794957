/*
 * Keeps the running kit's channels, sound device and network thread together. Channels live in a
 * fixed table of kMaxChannels shared pointers under the table lock, and a raw-pointer list of the
 * same channels, under the frame lock, is what the device thread walks each frame. A channel
 * enters the table before the frame list and leaves the frame list before its table slot is
 * cleared. ChannelsChanged makes the IoLoop rebuild its socket set from ChannelList and starts or
 * stops the device. OnFrame processes the microphone, feeds each sending channel and mixes each
 * playing channel into the playout.
 */
#include "kit/media_engine.h"

#include <algorithm>
#include <cstdio>

#include "audio/null_device.h"
#include "channel/channel.h"
#include "dsp/levels.h"

namespace voicekit {

namespace {
// Frames per device wake-up when every sending channel's packet spans an even number of frames,
// e.g. packets of 2 or 4 frames.
constexpr int kFramesPerPacedWake = 2;
}  // namespace

// The IoLoop is handed ChannelList as a callback, so the network thread reads the current table
// each time its generation changes.
MediaEngine::MediaEngine(std::unique_ptr<AudioDevice> device, const DatagramSocket::HookSlot& hooks,
                         const DatagramSocket::EncryptionSlot& encryption, LastErrorSlot& error)
    : m_error(error),
      m_hooks(hooks),
      m_encryption(encryption),
      m_device(std::move(device)),
      m_io([this] { return ChannelList(); }) {
    // CreateChannel never adds more than kMaxChannels pointers, so this reserve means push_back
    // never reallocates the list.
    m_frame_channels.reserve(kMaxChannels);
    // The device thread's own receive buffer for OnWakeUp, kept apart from the batch the IoLoop
    // thread reads into.
    m_received.resize(Channel::kBatch);
}

MediaEngine::~MediaEngine() {
    // The device stops first, so no OnFrame or OnWakeUp is still running once the network thread
    // goes.
    if (m_device_running) m_device->Stop();
    m_io.Stop();
}

bool MediaEngine::Start() {
    // Only the network thread starts here; the device starts later, in UpdateDevice, once some
    // channel is active.
    return m_io.Start();
}

// Copies the shared pointers of the occupied slots, so callers keep those channels alive after the
// table lock is released.
IoLoop::ChannelList MediaEngine::ChannelList() {
    std::lock_guard lock(m_table_mutex);
    IoLoop::ChannelList list;
    for (const auto& channel : m_channels) {
        if (channel) list.push_back(channel);
    }
    return list;
}

// The lowest free slot wins: with slots 0 and 2 taken, the new channel gets id 1. Answers -1 once
// all kMaxChannels slots are taken.
int MediaEngine::CreateChannel() {
    int id = -1;
    std::shared_ptr<Channel> channel;
    {
        std::lock_guard lock(m_table_mutex);
        for (int i = 0; i < kMaxChannels; ++i) {
            if (!m_channels[static_cast<std::size_t>(i)]) {
                id = i;
                break;
            }
        }
        if (id < 0) return -1;
        // The channel is built and stored under the table lock, so two concurrent creates cannot
        // both claim the same slot.
        channel = std::make_shared<Channel>(id, m_hooks, m_encryption);
        m_channels[static_cast<std::size_t>(id)] = channel;
    }
    {
        // The frame lock is taken only after the table lock is released, so this method never
        // holds both locks at once.
        std::lock_guard frames(m_frame_mutex);
        m_frame_channels.push_back(channel.get());
    }
    return id;
}

bool MediaEngine::DeleteChannel(int id) {
    std::shared_ptr<Channel> channel = Find(id);
    if (!channel) return false;
    // The BYE goes out while the channel is still in the table and its sockets are still open.
    channel->SendRtcpBye();
    {
        std::lock_guard frames(m_frame_mutex);
        // The channel leaves the frame list first, so no frame starting after this touches it.
        std::erase(m_frame_channels, channel.get());
    }
    {
        std::lock_guard lock(m_table_mutex);
        // The local shared pointer keeps the channel alive until this method returns, even though
        // its slot is now empty.
        m_channels[static_cast<std::size_t>(id)].reset();
    }
    {
        std::lock_guard frames(m_frame_mutex);
        // UpdateVad needs the frame lock; the deleted channel's wish for voice detection must stop
        // counting.
        UpdateVad();
    }
    // The IoLoop then drops the channel's sockets, and the device may stop if nothing else is
    // active.
    ChannelsChanged();
    return true;
}

std::shared_ptr<Channel> MediaEngine::Find(int id) {
    // The range is checked before locking; an out-of-range id or an empty slot both give null.
    if (id < 0 || id >= kMaxChannels) return nullptr;
    std::lock_guard lock(m_table_mutex);
    return m_channels[static_cast<std::size_t>(id)];
}

void MediaEngine::ChannelsChanged() {
    m_io.Refresh();
    UpdateDevice();
}

// Voice detection is wanted while at least one channel's sender asks for it; an empty list gives
// false.
void MediaEngine::UpdateVad() {
    const bool wanted = std::any_of(m_frame_channels.begin(), m_frame_channels.end(),
                                    [](Channel* channel) { return channel->Sender().Vad(); });
    m_processor.SetVadWanted(wanted);
}

// The device runs while any channel listens, plays or sends, so that an idle
// kit leaves the sound card to others.
void MediaEngine::UpdateDevice() {
    bool active = false;
    for (const auto& channel : ChannelList()) {
        active = active || channel->Listening() || channel->Playing() || channel->Sending();
    }
    // Nothing is done unless the wanted state differs from the current one.
    if (active == m_device_running) return;
    if (!active) {
        m_device->Stop();
        m_device_running = false;
        // With the device stopped, NoteDevice hands RTP reading back to the network thread.
        NoteDevice();
        return;
    }
    // If the device fails to start, a message is printed unless the device reported this itself,
    // the error is recorded and the null device takes its place, so m_device_running becomes true
    // on either path.
    if (!m_device->Start(*this)) {
        if (!m_device->UnavailableReported()) {
            std::fprintf(stderr,
                         "voicekit: the %s sound device cannot be opened; using the null device\n",
                         m_device->Name());
        }
        m_error.Fail(kAudioDeviceUnavailable);
        m_device = std::make_unique<NullDevice>();
        m_device->Start(*this);
    }
    m_device_running = true;
    NoteDevice();
}

bool MediaEngine::SwapDevice(std::unique_ptr<AudioDevice> device) {
    // A stopped kit only test-starts the new device and stops it again before taking it.
    if (!m_device_running) {
        if (!device->Start(*this)) return false;
        device->Stop();
        m_device = std::move(device);
        return true;
    }
    m_device->Stop();
    if (!device->Start(*this)) {
        // The new device failed to start, so the old one is started again.
        m_device->Start(*this);
        NoteDevice();
        return false;
    }
    m_device = std::move(device);
    // The new device may wake once a packet where the old one did not, so the IoLoop is told
    // again.
    NoteDevice();
    return true;
}

void MediaEngine::OnWakeUp() {
    // RTP is read here only once the IoLoop has rebuilt its set for the current generation without
    // the RTP sockets.
    if (!m_io.RtpReleased()) return;
    std::lock_guard frames(m_frame_mutex);
    for (Channel* channel : m_frame_channels) {
        if (auto socket = channel->RtpSocket()) {
            channel->ReceiveWaiting(*socket, false, m_received.data());
        }
    }
}

void MediaEngine::ConferenceSend(Channel& channel, const std::int16_t* microphone, bool speech) {
    std::int16_t mixed[kFrameSamples];
    std::copy(microphone, microphone + kFrameSamples, mixed);
    for (Channel* other : m_frame_channels) {
        // The sending channel's own voice is skipped, as is that of any channel outside the
        // conference.
        if (other == &channel || !other->InConference()) continue;
        if (const std::int16_t* voice = other->Received()) {
            MixSaturated(mixed, voice, kFrameSamples);
            // Received voice counts as speech, so the frame is sent as speech even while the
            // microphone is silent.
            speech = true;
        }
    }
    channel.ProduceSend(mixed, speech);
}

void MediaEngine::OnFrame(const std::int16_t* capture, std::int16_t* playout) {
    std::lock_guard frames(m_frame_mutex);
    std::int16_t microphone[kFrameSamples];
    std::copy(capture, capture + kFrameSamples, microphone);
    // The gain is the volume over 255: a volume of 255 is unity, and 128 gives about 0.502.
    ApplyGain(microphone, kFrameSamples, static_cast<float>(m_mic_volume) / kMaxVolume);
    m_input_level.store(SpeechLevel(microphone, kFrameSamples), std::memory_order_relaxed);
    // The processor gets the previous frame's playout alongside the gained microphone.
    const bool speech = m_processor.Process(microphone, m_last_playout);
    if (m_microphone_recorder != nullptr) {
        // Writes the processed microphone: kFrameSamples 16-bit samples, so sizeof gives twice
        // kFrameSamples bytes.
        m_microphone_recorder->Write(microphone, sizeof microphone);
    }
    // The mix starts at zero, so a frame with no playing channel plays silence.
    std::int16_t mix[kFrameSamples] = {};
    std::int16_t frame[kFrameSamples];
    for (Channel* channel : m_frame_channels) {
        if (channel->ProducePlayout(frame)) MixSaturated(mix, frame, kFrameSamples);
    }
    // Two frames a wake-up while every packet being sent spans a whole
    // number of 20 ms: a paced device then wakes once a packet and no packet
    // leaves later; a 10 or 30 ms packet keeps the 10 ms pace.
    int frames_per_wake = kFramesPerPacedWake;
    for (Channel* channel : m_frame_channels) {
        if (!channel->Sending()) continue;
        // Only sending channels count: packets of 2 and 4 frames keep 2 frames a wake-up, and one
        // 3-frame packet drops it to 1; with no channel sending it stays 2.
        if (channel->Sender().PacketFrames() % kFramesPerPacedWake != 0) frames_per_wake = 1;
        if (channel->InConference()) {
            ConferenceSend(*channel, microphone, speech);
        } else {
            channel->ProduceSend(microphone, speech);
        }
    }
    m_frames_per_wake.store(frames_per_wake, std::memory_order_relaxed);
    // The speaker gain is applied once, to the finished mix.
    ApplyGain(mix, kFrameSamples, static_cast<float>(m_speaker_volume) / kMaxVolume);
    std::copy(mix, mix + kFrameSamples, playout);
    // Kept as the previous playout for the next frame's Process call.
    std::copy(mix, mix + kFrameSamples, m_last_playout);
}

}  // namespace voicekit
