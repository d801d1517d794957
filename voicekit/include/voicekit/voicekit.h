#pragma once

// The whole public surface of the voice kit.
#include "voicekit/base.h"
#include "voicekit/codec.h"
#include "voicekit/datagram_hooks.h"
#include "voicekit/dtmf.h"
#include "voicekit/encryption.h"
#include "voicekit/errors.h"
#include "voicekit/external_media.h"
#include "voicekit/file.h"
#include "voicekit/hardware.h"
#include "voicekit/network.h"
#include "voicekit/rtp_rtcp.h"
#include "voicekit/types.h"
#include "voicekit/voice_engine.h"
#include "voicekit/volume_control.h"
#include "voicekit/vqe.h"
