#pragma once

#include <functional>
#include <memory>
#include <string>

#include "media/kit_interfaces.h"
#include "voicekit/datagram_hooks.h"

namespace telvane {

// A codec as the kit lists it.
struct KitCodec {
    int payload_type = 0;
    std::string name;
    int clock_rate = 0;
    int packet_samples = 0;
    int channels = 1;
    int bit_rate = 0;
};

// What the engine frame asks of the voice engine kit: its life, its codec
// table, the echo canceller and gain control, its last error. Calls through a
// missing kit answer -1, as calls through a missing kit interface do.
class VoiceKit {
  public:
    virtual ~VoiceKit() = default;

    virtual int Init() = 0;
    virtual int Terminate() = 0;
    virtual int MaxChannels() = 0;
    virtual int SetDtmfFeedback(bool on) = 0;

    virtual int NumOfCodecs() = 0;
    virtual int GetCodec(int index, KitCodec& codec) = 0;

    virtual int SetEcStatus(bool on, int mode) = 0;
    virtual int GetEcStatus(bool& on, int& mode) = 0;
    virtual int SetAgcStatus(bool on) = 0;
    virtual int GetAgcStatus(bool& on) = 0;
    virtual int LastError() = 0;

    // Version text, cut to size - 1 characters and terminated.
    virtual int GetVersion(char*, int) { return -1; }
    // Volumes on the kit's scale (voicekit/volume_control.h: 0-255, 255
    // unity); speech levels 0-9. The level queries are safe from any thread.
    virtual int SetSpeakerVolume(unsigned) { return -1; }
    virtual int GetSpeakerVolume(unsigned&) { return -1; }
    virtual int SetMicVolume(unsigned) { return -1; }
    virtual int GetMicVolume(unsigned&) { return -1; }
    virtual int GetSpeechInputLevel(unsigned&) { return -1; }
    virtual int GetSpeechOutputLevel(int, unsigned&) { return -1; }
    // Sound devices by number as the program lists them (-1 the default).
    virtual int SetSoundDevices(int, int) { return -1; }

    // Installs the hooks of the kit's socket layer (null removes them).
    virtual int SetDatagramHooks(voicekit::DatagramHooks*) { return -1; }

    // The interfaces per-call media drives; none by default.
    virtual media::KitInterfaces MediaInterfaces() const { return {}; }
};

using VoiceKitFactory = std::function<std::unique_ptr<VoiceKit>()>;

// The factory Init uses; tests put a fake in its place.
VoiceKitFactory& KitFactory();

}  // namespace telvane
