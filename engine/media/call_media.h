#pragma once

#include <memory>
#include <string>

#include "telvane/telvane.h"

#include "media/call_recorder.h"
#include "media/channel_context.h"
#include "media/media_hook.h"
#include "tones/progress_tone.h"

namespace telvane::media {

// The media a call owns besides its signalling: its channel, its ring-back
// or busy tone, its recorder and the two directions of its media hook.
struct CallMedia {
    CallMedia(const KitInterfaces& kit, KitLog log) : channel(kit, std::move(log)) {}
    ~CallMedia();

    // Declared before the channel, so that the kit has stopped reading it
    // (the channel is deleted) before it goes.
    tones::ProgressTone tone;
    ChannelContext channel;
    std::unique_ptr<CallRecorder> recorder;
    MediaHook hooks[2];
    bool in_band_dtmf = false;
};

// Sends a key of "0123456789*#ABCD!" as the event of its position: RFC 4733
// unless the peer offered no telephone-event. -1 for any other key.
int SendDtmf(CallMedia& call, char key);

// Creates the file (CallRecorder::Open) and has the kit record both sides
// into it. False when the file cannot be created or the kit does not start
// both sides; nothing records then.
bool StartRecording(CallMedia& call, const std::string& path, CallRecorder::Format format);
// Stops the call's recording. False without one, or when the recording
// could not be written whole (it stopped at the first failed write).
bool StopRecording(CallMedia& call);

// Registers (kind not 0) or removes the hook of direction `slot` (0 or 1)
// for the kit's processing type. VRX_FAILED for another slot or a call
// without a channel.
int SetMediaProcessHook(CallMedia& call, int call_id, int slot, voicekit::ProcessingType type,
                        int kind);

// Loads the tone text (the default when malformed) and plays it into the
// call's playout until a description is applied or the channel goes.
int PlayProgressTone(CallMedia& call, const std::string& text, const std::string& default_text);

// Plays a WAV file into the channel's playout.
int PlayWavFile(ChannelContext& channel, const std::string& file, bool loop);

}  // namespace telvane::media
