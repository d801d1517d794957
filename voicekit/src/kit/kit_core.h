#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "kit/last_error.h"
#include "kit/media_engine.h"
#include "voicekit/datagram_hooks.h"
#include "voicekit/types.h"

namespace voicekit {

class AudioDevice;
class Channel;

// What the eleven interfaces share: the state of one kit instance. API
// operations serialise on the api mutex; the media engine exists between Init
// and Terminate.
class KitCore {
  public:
    KitCore();
    ~KitCore();
    KitCore(const KitCore&) = delete;
    KitCore& operator=(const KitCore&) = delete;

    int Init();
    int Terminate();

    LastErrorSlot& Error() { return m_error; }
    int Fail(ErrorCode code) { return m_error.Fail(code); }
    std::mutex& ApiMutex() { return m_api_mutex; }

    // With the api mutex held: the media engine, or null with LastError
    // kNotInitialized.
    MediaEngine* MediaOrFail();
    // Without the api mutex, from any thread: read(media) while the media
    // engine cannot go away; -1 with kNotInitialized when there is none.
    template <class Read>
    int ReadLevel(Read&& read) {
        std::shared_lock lock(m_media_guard);
        if (!m_media) return Fail(kNotInitialized);
        return read(*m_media);
    }
    // With the api mutex held: the channel, or null with LastError set.
    std::shared_ptr<Channel> ChannelOrFail(int id);

    int SetAudioDevice(AudioDeviceKind kind, const char* input_wav, const char* output_wav);
    // The PortAudio devices by number: outside the lists kInvalidArgument;
    // one that cannot be opened kAudioDeviceError, and the kit stays on the
    // device it had.
    int SetSoundDevices(int recording, int playout);
    int GetNumOfSoundDevices(int& recording, int& playout);
    // For tests: a device of the caller's making, used by the next Init.
    void UseAudioDevice(std::unique_ptr<AudioDevice> device);

    void SetDatagramHooks(DatagramHooks* hooks) { m_hooks.store(hooks); }
    void SetEncryption(Encryption* encryption) { m_encryption.store(encryption); }
    bool HasEncryption() const { return m_encryption.load() != nullptr; }

  private:
    std::unique_ptr<AudioDevice> TakeDevice();

    LastErrorSlot m_error;
    std::mutex m_api_mutex;
    std::unique_ptr<MediaEngine> m_media;
    // Taken exclusively where m_media is set or reset, shared by ReadLevel.
    std::shared_mutex m_media_guard;
    bool m_device_chosen = false;
    AudioDeviceKind m_device_kind = AudioDeviceKind::kPortAudio;
    std::string m_input_wav;
    std::string m_output_wav;
    bool m_on_test_device = false;  // the running kit's device: file, null or injected
    int m_recording_device = -1;
    int m_playout_device = -1;
    std::unique_ptr<AudioDevice> m_injected_device;
    std::atomic<DatagramHooks*> m_hooks{nullptr};
    std::atomic<Encryption*> m_encryption{nullptr};
};

}  // namespace voicekit
