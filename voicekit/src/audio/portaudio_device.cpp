/*
 * Connects a recording device and a playout device to an AudioFrameSink through one full-duplex
 * PortAudio stream. The constructor initialises PortAudio and notes whether either device is
 * missing. Start opens the stream at 16 kHz, or at 48 kHz if that fails, and starts it. PortAudio
 * then calls Callback on its own thread, and Process converts each 10 ms buffer to one 16 kHz
 * frame for the sink and back again. Stop closes the stream, and the destructor ends PortAudio
 * only if it started.
 */
#include "audio/portaudio_device.h"

#include <pa_linux_alsa.h>

#include <algorithm>
#include <cstdio>

#include "audio/frame.h"
#include "sound_libraries/portaudio_devices.h"
#include "sound_libraries/quiet_sound_libraries.h"

namespace voicekit {

namespace {
constexpr int kFallbackRate = 48000;
// 48000 × 10 / 1000 = 480 samples, the largest device buffer Process has to hold.
constexpr int kMaxDeviceFrame = kFallbackRate * kFrameMs / 1000;

void ReportNoSoundDevice() {
    std::fprintf(stderr, "voicekit: no sound device; calls run without sound\n");
}
}  // namespace

PortAudioDevice::PortAudioDevice(int recording, int playout)
    : m_recording(recording), m_playout(playout) {
    // Runs before Pa_Initialize so that the sound libraries' device probing stays silent.
    QuietSoundLibraries();
    m_library_ready = Pa_Initialize() == paNoError;
    // The device is unavailable when PortAudio did not start or either number resolves to no
    // device. This is checked and reported once, here; Start does not report it again.
    m_unavailable = !m_library_ready || PortAudioDeviceAt(m_recording, true) == paNoDevice ||
                    PortAudioDeviceAt(m_playout, false) == paNoDevice;
    if (m_unavailable) ReportNoSoundDevice();
}

PortAudioDevice::~PortAudioDevice() {
    // The stream must be closed before Pa_Terminate, which is called only if Pa_Initialize
    // succeeded.
    Stop();
    if (m_library_ready) Pa_Terminate();
}

bool PortAudioDevice::OpenAt(int rate) {
    // One 10 ms buffer per callback: 160 frames at 16 kHz, 480 at 48 kHz. Process ignores any
    // buffer of another size.
    const unsigned long frames = static_cast<unsigned long>(rate * kFrameMs / 1000);
    const PaDeviceIndex input = PortAudioDeviceAt(m_recording, true);
    const PaDeviceIndex output = PortAudioDeviceAt(m_playout, false);
    if (input == paNoDevice || output == paNoDevice) return false;
    const PaStreamParameters in{input, 1, paInt16, Pa_GetDeviceInfo(input)->defaultLowInputLatency,
                                nullptr};
    const PaStreamParameters out{output, 1, paInt16,
                                 Pa_GetDeviceInfo(output)->defaultLowOutputLatency, nullptr};
    if (Pa_OpenStream(&m_stream, &in, &out, rate, frames, paNoFlag, &PortAudioDevice::Callback,
                      this) != paNoError) {
        m_stream = nullptr;
        return false;
    }
    // ALSA's callback thread runs real-time only when asked (and allowed).
    const PaHostApiInfo* api = Pa_GetHostApiInfo(Pa_GetDeviceInfo(output)->hostApi);
    // Real-time scheduling is asked for only when the output device's host API is ALSA.
    if (api != nullptr && api->type == paALSA) {
        PaAlsa_EnableRealtimeScheduling(m_stream, 1);
    }
    m_rate = rate;
    // Resamplers exist only for the 48 kHz path. At 16 kHz, m_down and m_up are never used.
    if (rate != kInternalRate) {
        m_down = std::make_unique<Resampler>(rate, kInternalRate);
        m_up = std::make_unique<Resampler>(kInternalRate, rate);
    }
    return true;
}

bool PortAudioDevice::Start(AudioFrameSink& sink) {
    if (!m_library_ready || m_stream != nullptr) return false;
    // Set before the stream opens, so Callback always finds a sink.
    m_sink = &sink;
    // The 48 kHz attempt runs only if 16 kHz failed.
    if (!OpenAt(kInternalRate) && !OpenAt(kFallbackRate)) return false;
    if (Pa_StartStream(m_stream) != paNoError) {
        // A stream that opened but would not start is closed again, so a later Start can retry.
        Pa_CloseStream(m_stream);
        m_stream = nullptr;
        return false;
    }
    return true;
}

void PortAudioDevice::Stop() {
    // Makes Stop a no-op after a failed Start or a second Stop, and keeps it from running twice
    // from the destructor.
    if (m_stream == nullptr) return;
    Pa_StopStream(m_stream);
    Pa_CloseStream(m_stream);
    m_stream = nullptr;
}

int PortAudioDevice::Callback(const void* input, void* output, unsigned long frames,
                              const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
    static_cast<PortAudioDevice*>(self)->Process(static_cast<const std::int16_t*>(input),
                                                 static_cast<std::int16_t*>(output), frames);
    // Always continues. Only Stop ends the stream.
    return paContinue;
}

void PortAudioDevice::Process(const std::int16_t* input, std::int16_t* output,
                              unsigned long frames) {
    std::int16_t capture[kFrameSamples] = {};
    std::int16_t playout[kFrameSamples] = {};
    const int device_frame = m_rate * kFrameMs / 1000;
    // A buffer of an unexpected size gets silence and never reaches the sink. The stream is mono,
    // so frames equals the number of samples.
    if (frames != static_cast<unsigned long>(device_frame)) {
        std::fill(output, output + frames, 0);
        return;
    }
    if (m_rate == kInternalRate) {
        // With no input buffer, the sink receives the zeroed capture frame.
        if (input != nullptr) std::copy(input, input + kFrameSamples, capture);
        m_sink->OnFrame(capture, playout);
        std::copy(playout, playout + kFrameSamples, output);
        return;
    }
    if (input != nullptr) m_down->Process(input, device_frame, capture, kFrameSamples);
    m_sink->OnFrame(capture, playout);
    std::int16_t wide[kMaxDeviceFrame] = {};
    // The upsampler may yield fewer than 480 samples in a call; the tail of the buffer is
    // zero-filled below.
    const int produced = m_up->Process(playout, kFrameSamples, wide, device_frame);
    std::copy(wide, wide + produced, output);
    std::fill(output + produced, output + frames, 0);
}

}  // namespace voicekit
