#pragma once

#include "voicekit/types.h"
#include "voicekit/voice_engine.h"

namespace voicekit {

// Local playback into a channel's playout (never sent) and recording of what
// the channel plays out and of the microphone, as 16-bit samples at 16 kHz.
class VEFile : public VEInterface {
  public:
    static VEFile* GetInterface(VoiceEngine* engine);

    // A WAV file (any rate, mono or stereo PCM); format must be 0 or 1.
    virtual int StartPlayingFileLocally(int channel, const char* file_name, bool loop = false,
                                        int format = 1, float volume_scaling = 1.0f,
                                        int start_ms = 0, int stop_ms = 0) = 0;
    virtual int StartPlayingFileLocally(int channel, InStream* stream, int format = 1,
                                        float volume_scaling = 1.0f, int start_ms = 0,
                                        int stop_ms = 0) = 0;
    virtual int StopPlayingFileLocally(int channel) = 0;
    virtual int IsPlayingFileLocally(int channel) = 0;

    // Uncompressed only: compression must be null.
    virtual int StartRecordingPlayout(int channel, OutStream* stream,
                                      const CodecInst* compression = nullptr) = 0;
    virtual int StopRecordingPlayout(int channel) = 0;
    virtual int StartRecordingMicrophone(OutStream* stream,
                                         const CodecInst* compression = nullptr) = 0;
    virtual int StopRecordingMicrophone() = 0;
};

}  // namespace voicekit
