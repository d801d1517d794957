/*
 * Queues telephone events on a channel, as out-of-band events through its sender or as in-band
 * tones, after range checks on event, duration and attenuation. An optional local feedback tone
 * follows either path, controlled by a kit-wide flag.
 */
#include "api/apis.h"
#include "channel/channel.h"
#include "kit/media_engine.h"

namespace voicekit {

namespace {
// Accepted events are 0 to 16. Out-of-band events need at least 90 ms and in-band tones at least
// 40 ms; both are capped at 8000 ms. Attenuation runs 0 to 63 dB.
constexpr int kMaxEvent = 16;
constexpr int kMinOutOfBandMs = 90;
constexpr int kMinInbandMs = 40;
constexpr int kMaxLengthMs = 8000;
constexpr int kMaxAttenuationDb = 63;
}  // namespace

int DtmfApi::SendDTMF(int channel, int event, bool out_of_band, int length_ms, int attenuation_db) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    // For example, a 60 ms event is refused out of band but accepted in band.
    const int min_length = out_of_band ? kMinOutOfBandMs : kMinInbandMs;
    if (event < 0 || event > kMaxEvent || length_ms < min_length || length_ms > kMaxLengthMs ||
        attenuation_db < 0 || attenuation_db > kMaxAttenuationDb) {
        return m_core.Fail(kInvalidArgument);
    }
    // A channel that is not sending is refused with kNotSending, after the arguments pass.
    if (!target->Sending()) return m_core.Fail(kNotSending);
    auto frames = m_core.MediaOrFail()->LockFrames();
    if (out_of_band) {
        // A refusal from the sender's event queue is reported as kInvalidArgument.
        if (!target->Sender().QueueEvent(event, length_ms, attenuation_db)) {
            return m_core.Fail(kInvalidArgument);
        }
    } else {
        target->QueueInbandTone(event, length_ms, attenuation_db);
    }
    // The feedback tone is queued for both paths, only after the send-side queueing succeeded.
    if (m_feedback) target->QueueFeedbackTone(event, length_ms, attenuation_db);
    return 0;
}

int DtmfApi::SetSendDTMFPayloadType(int channel, unsigned char type) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    // type is unsigned, so only the upper bound needs a check.
    if (type > 127) return m_core.Fail(kPayloadTypeNotValid);
    auto frames = m_core.MediaOrFail()->LockFrames();
    target->Sender().SetEventPayloadType(type);
    return 0;
}

int DtmfApi::SetDTMFFeedbackStatus(bool enable, bool) {
    // Kit-wide, with no lock; direct_feedback is ignored.
    m_feedback = enable;
    return 0;
}

}  // namespace voicekit
