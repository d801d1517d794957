#include "api/apis.h"

namespace voicekit {

int NetworkApi::RegisterDatagramHooks(DatagramHooks* hooks) {
    m_core.SetDatagramHooks(hooks);
    return 0;
}

int HardwareApi::SetAudioDevice(AudioDeviceKind kind, const char* input_wav,
                                const char* output_wav) {
    return m_core.SetAudioDevice(kind, input_wav, output_wav);
}

// Device selection comes with a later stage of the kit.
int HardwareApi::GetNumOfSoundDevices(int&, int&) {
    return m_core.Fail(kNotSupportedYet);
}
int HardwareApi::SetSoundDevices(int, int, int, int, int) {
    return m_core.Fail(kNotSupportedYet);
}

}  // namespace voicekit
