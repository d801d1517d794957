/*
 * Adapts one voicekit::VoiceEngine to the VoiceKit interface. The constructor creates the engine
 * and looks up eleven interfaces. Each method forwards to one interface and answers -1 when that
 * pointer is null, so a failed creation or lookup shows up as -1 answers. The destructor gives the
 * interfaces back, base last, then deletes the engine. MediaInterfaces lends eight of the pointers
 * to per-call media, which must not use them after the holder is destroyed.
 */
#include "kit/voice_engine_holder.h"

#include <cstring>

namespace telvane {
namespace {

template <typename Interface>
void Release(Interface*& interface) {
    // Clearing the pointer makes a repeated release do nothing, and lets the forwarding methods
    // see the interface as missing.
    if (interface) interface->Release();
    interface = nullptr;
}

}  // namespace

VoiceEngineHolder::VoiceEngineHolder() : m_engine(voicekit::VoiceEngine::Create()) {
    // Without an engine every pointer stays null, so every forwarding method answers -1.
    if (!m_engine) return;
    m_interfaces.base = voicekit::VEBase::GetInterface(m_engine);
    m_interfaces.codec = voicekit::VECodec::GetInterface(m_engine);
    m_interfaces.volume = voicekit::VEVolumeControl::GetInterface(m_engine);
    m_interfaces.rtp_rtcp = voicekit::VERTP_RTCP::GetInterface(m_engine);
    m_interfaces.encryption = voicekit::VEEncryption::GetInterface(m_engine);
    m_interfaces.dtmf = voicekit::VEDTMF::GetInterface(m_engine);
    m_interfaces.file = voicekit::VEFile::GetInterface(m_engine);
    m_interfaces.external_media = voicekit::VEExternalMedia::GetInterface(m_engine);
    m_interfaces.network = voicekit::VENetwork::GetInterface(m_engine);
    m_interfaces.vqe = voicekit::VEVQE::GetInterface(m_engine);
    m_interfaces.hardware = voicekit::VEHardware::GetInterface(m_engine);
}

VoiceEngineHolder::~VoiceEngineHolder() {
    Release(m_interfaces.codec);
    Release(m_interfaces.volume);
    Release(m_interfaces.rtp_rtcp);
    Release(m_interfaces.encryption);
    Release(m_interfaces.dtmf);
    Release(m_interfaces.file);
    Release(m_interfaces.external_media);
    Release(m_interfaces.network);
    Release(m_interfaces.vqe);
    Release(m_interfaces.hardware);
    // The base interface goes after all the others, and the engine is deleted only once all eleven
    // are released.
    Release(m_interfaces.base);
    if (m_engine) voicekit::VoiceEngine::Delete(m_engine);
}

int VoiceEngineHolder::Init() {
    return m_interfaces.base ? m_interfaces.base->Init() : -1;
}

int VoiceEngineHolder::Terminate() {
    return m_interfaces.base ? m_interfaces.base->Terminate() : -1;
}

int VoiceEngineHolder::SetDatagramHooks(voicekit::DatagramHooks* hooks) {
    return m_interfaces.network ? m_interfaces.network->RegisterDatagramHooks(hooks) : -1;
}

int VoiceEngineHolder::MaxChannels() {
    return m_interfaces.base ? m_interfaces.base->GetNoOfChannels() : -1;
}

int VoiceEngineHolder::SetDtmfFeedback(bool on) {
    return m_interfaces.dtmf ? m_interfaces.dtmf->SetDTMFFeedbackStatus(on) : -1;
}

int VoiceEngineHolder::NumOfCodecs() {
    return m_interfaces.codec ? m_interfaces.codec->NumOfCodecs() : -1;
}

// On failure the kit's negative code is returned and codec is left untouched; ReadCodecs then
// blanks the name itself.
int VoiceEngineHolder::GetCodec(int index, KitCodec& codec) {
    if (!m_interfaces.codec) return -1;
    voicekit::CodecInst inst{};
    const int result = m_interfaces.codec->GetCodec(index, inst);
    if (result < 0) return result;
    codec.payload_type = inst.pltype;
    // strnlen bounds the copy to the array, so a name that fills plname without a terminator is
    // still read in range.
    codec.name.assign(inst.plname, strnlen(inst.plname, sizeof inst.plname));
    codec.clock_rate = inst.plfreq;
    codec.packet_samples = inst.pacsize;
    codec.channels = inst.channels;
    codec.bit_rate = inst.rate;
    return result;
}

int VoiceEngineHolder::SetEcStatus(bool on, int mode) {
    // Only on/off and mode come from the caller; the last two arguments are fixed.
    return m_interfaces.vqe ? m_interfaces.vqe->SetECStatus(on, mode, 0, 28) : -1;
}

int VoiceEngineHolder::GetEcStatus(bool& on, int& mode) {
    return m_interfaces.vqe ? m_interfaces.vqe->GetECStatus(on, mode) : -1;
}

int VoiceEngineHolder::SetAgcStatus(bool on) {
    // The gain-control mode is fixed at 2.
    return m_interfaces.vqe ? m_interfaces.vqe->SetAGCStatus(on, 2) : -1;
}

int VoiceEngineHolder::GetAgcStatus(bool& on) {
    // The kit reports a mode too; it is read into this local and dropped.
    int mode = 0;
    return m_interfaces.vqe ? m_interfaces.vqe->GetAGCStatus(on, mode) : -1;
}

int VoiceEngineHolder::LastError() {
    return m_interfaces.base ? m_interfaces.base->LastError() : -1;
}

int VoiceEngineHolder::GetVersion(char* buffer, int size) {
    return m_interfaces.base ? m_interfaces.base->GetVersion(buffer, size) : -1;
}

int VoiceEngineHolder::SetSpeakerVolume(unsigned volume) {
    return m_interfaces.volume ? m_interfaces.volume->SetSpeakerVolume(volume) : -1;
}

int VoiceEngineHolder::GetSpeakerVolume(unsigned& volume) {
    return m_interfaces.volume ? m_interfaces.volume->GetSpeakerVolume(volume) : -1;
}

int VoiceEngineHolder::SetMicVolume(unsigned volume) {
    return m_interfaces.volume ? m_interfaces.volume->SetMicVolume(volume) : -1;
}

int VoiceEngineHolder::GetMicVolume(unsigned& volume) {
    return m_interfaces.volume ? m_interfaces.volume->GetMicVolume(volume) : -1;
}

int VoiceEngineHolder::GetSpeechInputLevel(unsigned& level) {
    return m_interfaces.volume ? m_interfaces.volume->GetSpeechInputLevel(level) : -1;
}

int VoiceEngineHolder::GetSpeechOutputLevel(int channel, unsigned& level) {
    return m_interfaces.volume ? m_interfaces.volume->GetSpeechOutputLevel(channel, level) : -1;
}

// Only the two device numbers come from the caller; the other three arguments are fixed.
int VoiceEngineHolder::SetSoundDevices(int recording, int playout) {
    return m_interfaces.hardware
               ? m_interfaces.hardware->SetSoundDevices(recording, playout, 0, 0, 2)
               : -1;
}

media::KitInterfaces VoiceEngineHolder::MediaInterfaces() const {
    // Network, VQE and hardware are not lent; all pointers stay owned by this holder.
    media::KitInterfaces kit;
    kit.base = m_interfaces.base;
    kit.codec = m_interfaces.codec;
    kit.file = m_interfaces.file;
    kit.dtmf = m_interfaces.dtmf;
    kit.external_media = m_interfaces.external_media;
    kit.encryption = m_interfaces.encryption;
    kit.rtp_rtcp = m_interfaces.rtp_rtcp;
    kit.volume = m_interfaces.volume;
    return kit;
}

}  // namespace telvane
