/*
 * Carries one kit instance through its life: device choice before Init, the media engine built on
 * that device, and device changes while it runs. Init, Terminate and the device setters take the
 * api mutex. m_media is also written only under the exclusive media guard, so ReadLevel can read
 * it from other threads with just the shared guard. TakeDevice picks, in order, a device injected
 * for tests, an explicit choice, or the environment's.
 */
#include "kit/kit_core.h"

#include "audio/device_factory.h"
#include "audio/portaudio_device.h"
#include "channel/channel.h"
#include "kit/media_engine.h"
#include "sound_libraries/portaudio_devices.h"
#include "sound_libraries/quiet_sound_libraries.h"

namespace voicekit {

KitCore::KitCore() = default;
KitCore::~KitCore() {
    // Terminate here tears the engine down even when the owner never called it.
    Terminate();
}

std::unique_ptr<AudioDevice> KitCore::TakeDevice() {
    // An injected device counts as a test device; otherwise the flag is recomputed from the chosen
    // kind.
    m_on_test_device = true;
    if (m_injected_device) return std::move(m_injected_device);
    DeviceChoice choice = DeviceChoiceFromEnvironment();
    // An explicit choice from SetAudioDevice or SetSoundDevices replaces the environment's as a
    // whole, device numbers included.
    if (m_device_chosen) {
        choice = DeviceChoice{m_device_kind, m_input_wav, m_output_wav, m_recording_device,
                              m_playout_device};
    }
    m_on_test_device = choice.kind != AudioDeviceKind::kPortAudio;
    return MakeDevice(choice);
}

int KitCore::Init() {
    std::lock_guard lock(m_api_mutex);
    // A second Init while running answers 0 and changes nothing.
    if (m_media) return 0;
    auto media = std::make_unique<MediaEngine>(TakeDevice(), m_hooks, m_encryption, m_error);
    // The engine is started before it is published, so ReadLevel never sees one half built. A
    // failed start destroys it and answers kSocketError.
    if (!media->Start()) return Fail(kSocketError);
    std::lock_guard guard(m_media_guard);
    m_media = std::move(media);
    return 0;
}

int KitCore::Terminate() {
    std::lock_guard lock(m_api_mutex);
    std::unique_ptr<MediaEngine> media;
    {
        std::lock_guard guard(m_media_guard);
        media = std::move(m_media);
    }
    // The engine is destroyed after the guard is released, so readers wait only for the pointer
    // swap, not for the shutdown.
    media.reset();
    return 0;
}

MediaEngine* KitCore::MediaOrFail() {
    // Reads m_media without the guard, relying on the api mutex that every writer of m_media also
    // holds.
    if (!m_media) Fail(kNotInitialized);
    return m_media.get();
}

std::shared_ptr<Channel> KitCore::ChannelOrFail(int id) {
    MediaEngine* media = MediaOrFail();
    if (media == nullptr) return nullptr;
    std::shared_ptr<Channel> channel = media->Find(id);
    if (!channel) Fail(kChannelNotValid);
    return channel;
}

int KitCore::SetAudioDevice(AudioDeviceKind kind, const char* input_wav, const char* output_wav) {
    std::lock_guard lock(m_api_mutex);
    // The device kind can change only while no engine exists.
    if (m_media) return Fail(kInvalidArgument);
    if (kind != AudioDeviceKind::kPortAudio && kind != AudioDeviceKind::kFile &&
        kind != AudioDeviceKind::kNull) {
        return Fail(kInvalidArgument);
    }
    m_device_chosen = true;
    m_device_kind = kind;
    // Null paths are stored as empty strings.
    m_input_wav = input_wav ? input_wav : "";
    m_output_wav = output_wav ? output_wav : "";
    return 0;
}

namespace {
// PortAudio counts its initialisations: this one is the kit's for a while.
struct PortAudioSession {
    // The comma operator runs QuietSoundLibraries before Pa_Initialize; ready records whether this
    // session must call Pa_Terminate.
    PortAudioSession() : ready((QuietSoundLibraries(), Pa_Initialize() == paNoError)) {}
    ~PortAudioSession() {
        if (ready) Pa_Terminate();
    }
    const bool ready;
};

bool InList(int number, std::size_t count) {
    // -1 passes as the default device: with 3 devices, -1 and 0 to 2 are accepted.
    return number == -1 || (number >= 0 && static_cast<std::size_t>(number) < count);
}
}  // namespace

int KitCore::SetSoundDevices(int recording, int playout) {
    std::lock_guard lock(m_api_mutex);
    // PortAudio is initialised for the list lookups and terminated when the session leaves scope,
    // whether or not the kit is running.
    PortAudioSession session;
    if (!session.ready) return Fail(kAudioDeviceError);
    if (!InList(recording, PortAudioDevices(true).size()) ||
        !InList(playout, PortAudioDevices(false).size())) {
        return Fail(kInvalidArgument);
    }
    m_recording_device = recording;
    m_playout_device = playout;
    // A file or null device chosen for a test stays: the numbers wait for a
    // kit that runs on PortAudio.
    if (m_media && m_on_test_device) return 0;
    // A failed swap answers kAudioDeviceError, with the new numbers already stored for the next
    // Init.
    if (m_media && !m_media->SwapDevice(std::make_unique<PortAudioDevice>(recording, playout))) {
        return Fail(kAudioDeviceError);
    }
    // Choosing numbers with no earlier choice selects PortAudio, so the next Init uses them
    // instead of the environment; an earlier file or null choice is kept.
    if (!m_device_chosen) {
        m_device_chosen = true;
        m_device_kind = AudioDeviceKind::kPortAudio;
    }
    return 0;
}

int KitCore::GetNumOfSoundDevices(int& recording, int& playout) {
    // Counts without the api mutex, under its own PortAudio session.
    PortAudioSession session;
    if (!session.ready) return Fail(kAudioDeviceError);
    recording = static_cast<int>(PortAudioDevices(true).size());
    playout = static_cast<int>(PortAudioDevices(false).size());
    return 0;
}

void KitCore::UseAudioDevice(std::unique_ptr<AudioDevice> device) {
    std::lock_guard lock(m_api_mutex);
    // Replaces any earlier injected device. TakeDevice moves it out, so it serves one Init only.
    m_injected_device = std::move(device);
}

}  // namespace voicekit
