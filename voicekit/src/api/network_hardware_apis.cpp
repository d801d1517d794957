/*
 * Forwards network and hardware calls to the core, with no api mutex and no argument checks, and
 * returns the core's answer, except RegisterDatagramHooks, which always answers 0.
 */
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

int HardwareApi::GetNumOfSoundDevices(int& recording, int& playout) {
    return m_core.GetNumOfSoundDevices(recording, playout);
}
int HardwareApi::SetSoundDevices(int recording_index, int playout_index, int, int, int) {
    // The three reserved arguments are dropped; only the two device indices reach the core.
    return m_core.SetSoundDevices(recording_index, playout_index);
}

}  // namespace voicekit
