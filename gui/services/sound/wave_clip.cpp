/*
 * Plays a WAV file on a blocking PortAudio output stream from a writer thread. Open loads the
 * sound and opens the stream, Start launches Play on the thread, and Reset asks Play to abort.
 * Play posts spEVT_SOUND_DONE with the clip's serial to the owner whether the sound ran out,
 * failed or was reset. Stop resets, joins the writer and releases stream and samples; Open calls
 * it first and so does the destructor.
 */
#include "sound/wave_clip.h"

#include <algorithm>

#include "sound/port_audio.h"
#include "sound/sound_events.h"
#include "trace/trace_log.h"

bool spWaveClip::Open(const wxString& file, int device, bool loop, wxEvtHandler* owner) {
    // Reopening first ends any playing and releases the previous stream and sound.
    Stop();
    m_file_name = file;
    m_loop = loop;
    m_device = device;
    m_owner = owner;
    std::string reason;
    auto wave = LoadWaveFile(file.ToStdString(wxConvFile), reason);
    if (!wave) {
        trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_NOTICE, "spWaveClip::Open, %s refused: %s",
                    static_cast<const char*>(file.utf8_str()), reason.c_str());
        return false;
    }
    if (!EnsurePortAudio()) return false;
    // An unknown number, or no default for -1, gives paNoDevice and the open fails.
    const PaDeviceIndex index = PortAudioDeviceAt(device, false);
    const PaDeviceInfo* info = index == paNoDevice ? nullptr : Pa_GetDeviceInfo(index);
    if (!info) return false;
    PaStreamParameters out{};
    out.device = index;
    out.channelCount = wave->channels;
    // paInt16 matches the 16-bit samples LoadWaveFile produces; the file's rate and channel count
    // are passed on unchanged.
    out.sampleFormat = paInt16;
    out.suggestedLatency = info->defaultHighOutputLatency;
    PaStream* stream = nullptr;
    // No callback is given, so the stream is blocking and Play feeds it with Pa_WriteStream.
    if (Pa_OpenStream(&stream, nullptr, &out, wave->sample_rate, paFramesPerBufferUnspecified,
                      paNoFlag, nullptr, nullptr) != paNoError) {
        return false;
    }
    m_stream = stream;
    m_wave = std::move(*wave);
    return true;
}

bool spWaveClip::Start() {
    // A clip whose writer has not been joined cannot be started again.
    if (!m_stream || m_writer.joinable()) return false;
    if (Pa_StartStream(m_stream) != paNoError) return false;
    // Cleared before the thread starts so that a Reset from an earlier run does not end this one
    // at once.
    m_reset = false;
    m_writer = std::thread([this] { Play(); });
    return true;
}

// The sound is written in slices of 20 ms so that a reset takes effect at once.
void spWaveClip::Play() {
    const size_t channels = static_cast<size_t>(m_wave.channels);
    const size_t frames = m_wave.samples.size() / channels;
    // One fiftieth of the rate, e.g. 882 frames at 44100 Hz; at least one frame for rates below
    // 50.
    const size_t slice = std::max<size_t>(1, static_cast<size_t>(m_wave.sample_rate) / 50);
    size_t at = 0;
    // An empty sound ends at once, also when looping.
    while (!m_reset && frames > 0) {
        if (at == frames) {
            if (!m_loop) break;
            at = 0;
        }
        const size_t count = std::min(slice, frames - at);
        const PaError rc = Pa_WriteStream(m_stream, m_wave.samples.data() + at * channels,
                                          static_cast<unsigned long>(count));
        // An underflow only means the device ran dry, and writing goes on; any other error ends
        // the sound.
        if (rc != paNoError && rc != paOutputUnderflowed) break;
        at += count;
    }
    if (m_reset) {
        // Abort drops the buffered audio so a reset is heard at once, while Stop lets it play out.
        Pa_AbortStream(m_stream);
    } else {
        Pa_StopStream(m_stream);
    }
    if (m_owner) {
        auto* event = new wxThreadEvent(spEVT_SOUND_DONE);
        event->SetExtraLong(m_serial);
        wxQueueEvent(m_owner, event);
    }
}

void spWaveClip::Reset() {
    if (m_stream) m_reset = true;
}

void spWaveClip::Stop() {
    Reset();
    if (m_writer.joinable()) m_writer.join();
    Release();
}

void spWaveClip::Release() {
    if (m_stream) {
        Pa_CloseStream(m_stream);
        m_stream = nullptr;
    }
    m_wave = spWaveData{};
}
