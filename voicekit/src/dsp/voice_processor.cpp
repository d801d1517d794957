/*
 * Holds one speexdsp echo canceller and one preprocessor at the internal rate and frame size, and
 * keeps the wanted settings in members. Each setter pushes those settings into the preprocessor
 * through Configure. Process runs the echo canceller first, when enabled, so the preprocessor sees
 * the cleaned frame. The preprocessor is linked to the echo state for suppressing the echo left
 * over.
 */
#include "dsp/voice_processor.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <cstring>

#include "audio/frame.h"

namespace voicekit {

namespace {
// Tail of the echo canceller: long enough for the device's round trip plus
// the room (200 ms).
constexpr int kEchoTailSamples = kInternalRate / 8;
}  // namespace

void VoiceProcessor::EchoDeleter::operator()(SpeexEchoState_* state) const {
    speex_echo_state_destroy(state);
}
void VoiceProcessor::PreprocessDeleter::operator()(SpeexPreprocessState_* state) const {
    speex_preprocess_state_destroy(state);
}

VoiceProcessor::VoiceProcessor() {
    // The echo state is sized by the frame and the tail length; its sampling rate is set by a
    // separate control call.
    m_echo.reset(speex_echo_state_init(kFrameSamples, kEchoTailSamples));
    int rate = kInternalRate;
    speex_echo_ctl(m_echo.get(), SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    m_preprocess.reset(speex_preprocess_state_init(kFrameSamples, kInternalRate));
    Configure();
}

VoiceProcessor::~VoiceProcessor() = default;

void VoiceProcessor::Configure() {
    SpeexPreprocessState* pre = m_preprocess.get();
    int off = 0;
    int on = 1;
    // Noise suppression is always off; only AGC, VAD and the echo settings follow the members.
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_DENOISE, &off);
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_AGC, m_agc_enabled ? &on : &off);
    // speexdsp warns on every change of this setting: touch it only when it
    // differs from what the state holds.
    int vad = 0;
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_GET_VAD, &vad);
    if ((vad != 0) != m_vad_wanted) {
        speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_VAD, m_vad_wanted ? &on : &off);
    }
    // Passing null unlinks the echo state, so residual-echo suppression stops while echo is
    // disabled.
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_ECHO_STATE,
                         m_echo_enabled ? m_echo.get() : nullptr);
    // speexdsp takes suppression as negative dB, so 28 becomes -28. The same value serves for echo
    // alone and for echo while the near end is active.
    int suppress = -m_suppression_db;
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS, &suppress);
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS_ACTIVE, &suppress);
}

void VoiceProcessor::SetEcho(bool enabled, int mode, int suppression_db) {
    // The canceller's adaptation is cleared only on the change from off to on; a call that keeps
    // it on leaves what it has learned.
    if (enabled && !m_echo_enabled) speex_echo_state_reset(m_echo.get());
    m_echo_enabled = enabled;
    m_echo_mode = mode;
    m_suppression_db = suppression_db;
    Configure();
}

void VoiceProcessor::SetGainControl(bool enabled, int mode) {
    m_agc_enabled = enabled;
    m_agc_mode = mode;
    Configure();
}

void VoiceProcessor::SetVadWanted(bool wanted) {
    if (wanted == m_vad_wanted) return;
    m_vad_wanted = wanted;
    Configure();
}

bool VoiceProcessor::Process(std::int16_t* frame, const std::int16_t* reference) {
    if (m_echo_enabled) {
        // The canceller writes to a separate buffer, which is copied back so the caller's frame
        // holds the result.
        std::int16_t cleaned[kFrameSamples];
        speex_echo_cancellation(m_echo.get(), frame, reference, cleaned);
        std::memcpy(frame, cleaned, sizeof cleaned);
    }
    bool speech = true;
    // With nothing enabled the preprocessor is skipped and the frame counts as speech. Its return
    // value decides the answer only when VAD was asked for.
    if (m_echo_enabled || m_agc_enabled || m_vad_wanted) {
        const int active = speex_preprocess_run(m_preprocess.get(), frame);
        if (m_vad_wanted) speech = active != 0;
    }
    return speech;
}

}  // namespace voicekit
