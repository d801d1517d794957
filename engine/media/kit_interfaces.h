#pragma once

#include <functional>
#include <string>

#include "voicekit/base.h"
#include "voicekit/codec.h"
#include "voicekit/dtmf.h"
#include "voicekit/encryption.h"
#include "voicekit/external_media.h"
#include "voicekit/file.h"
#include "voicekit/rtp_rtcp.h"
#include "voicekit/volume_control.h"

namespace telvane::media {

// The kit interfaces per-call media uses; any may be missing, and a call
// through a missing one answers -1. The engine owns the instance and the
// references; these are borrowed.
struct KitInterfaces {
    voicekit::VEBase* base = nullptr;
    voicekit::VECodec* codec = nullptr;
    voicekit::VEFile* file = nullptr;
    voicekit::VEDTMF* dtmf = nullptr;
    voicekit::VEExternalMedia* external_media = nullptr;
    voicekit::VEEncryption* encryption = nullptr;
    voicekit::VERTP_RTCP* rtp_rtcp = nullptr;
    voicekit::VEVolumeControl* volume = nullptr;

    int LastError() const { return base ? base->LastError() : -1; }
};

// Where the kit calls are written: one finished line each (the engine trace
// gives it its category and object id).
using KitLog = std::function<void(const std::string& line)>;

}  // namespace telvane::media
