/*
 * Validates codec settings against the codec table (FindCodec, CodecAt, PacketSizeFits) before
 * passing them to a channel. Send-side changes are made under both the api mutex and the frames
 * lock. The receive payload type is set under the api mutex only.
 */
#include <cstring>

#include "api/apis.h"
#include "channel/channel.h"
#include "channel/codec_table.h"
#include "kit/media_engine.h"

namespace voicekit {

namespace {
bool ValidPayloadType(int type) {
    // 0 to 127 is the range of the 7-bit RTP payload type field.
    return type >= 0 && type <= 127;
}
}  // namespace

int CodecApi::NumOfCodecs() {
    return static_cast<int>(CodecCount());
}

int CodecApi::GetCodec(int index, CodecInst& codec) {
    // Valid indices run from 0 to CodecCount()-1. The caller gets a copy of the table entry's
    // CodecInst.
    if (index < 0 || index >= static_cast<int>(CodecCount())) return m_core.Fail(kInvalidArgument);
    codec = CodecAt(static_cast<std::size_t>(index)).inst;
    return 0;
}

int CodecApi::SetSendCodec(int channel, const CodecInst& codec) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    const CodecEntry* entry = FindCodec(codec.plname);
    // The checks run in order: name, speech kind, table frequency and mono give kCodecNotValid;
    // then the payload type; then the packet size. A known speech codec at the wrong plfreq and
    // with pltype 200 is therefore reported as kCodecNotValid.
    if (entry == nullptr || !IsSpeechCodec(entry->kind) || codec.plfreq != entry->inst.plfreq ||
        codec.channels != 1) {
        return m_core.Fail(kCodecNotValid);
    }
    if (!ValidPayloadType(codec.pltype)) return m_core.Fail(kPayloadTypeNotValid);
    if (!PacketSizeFits(entry->kind, codec.pacsize)) return m_core.Fail(kInvalidPacketSize);
    auto frames = m_core.MediaOrFail()->LockFrames();
    target->Sender().SetCodec(entry->kind, codec.pltype, codec.pacsize);
    return 0;
}

int CodecApi::SetRecPayloadType(int channel, const CodecInst& codec) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    const CodecEntry* entry = FindCodec(codec.plname);
    if (entry == nullptr) return m_core.Fail(kCodecNotValid);
    // A pltype of -1 passes the check and is handed to the channel as it is. Unlike SetSendCodec,
    // there is no speech-kind or frequency check here.
    if (codec.pltype != -1 && !ValidPayloadType(codec.pltype)) {
        return m_core.Fail(kPayloadTypeNotValid);
    }
    target->SetReceivePayloadType(entry->kind, codec.pltype);
    return 0;
}

int CodecApi::SetSendCNPayloadType(int channel, int type, int frequency) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    // Only 8000 Hz comfort noise is accepted.
    if (frequency != 8000) return m_core.Fail(kInvalidArgument);
    if (!ValidPayloadType(type)) return m_core.Fail(kPayloadTypeNotValid);
    auto frames = m_core.MediaOrFail()->LockFrames();
    target->Sender().SetComfortNoisePayloadType(type);
    return 0;
}

int CodecApi::SetVADStatus(int channel, bool enable, int mode, bool) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    // mode must be 0 to 3 but is not passed on, and disable_dtx is ignored. Only enable reaches
    // the sender, and UpdateVad runs afterwards under the same frames lock.
    if (mode < 0 || mode > 3) return m_core.Fail(kInvalidArgument);
    MediaEngine* media = m_core.MediaOrFail();
    auto frames = media->LockFrames();
    target->Sender().SetVad(enable);
    media->UpdateVad();
    return 0;
}

}  // namespace voicekit
