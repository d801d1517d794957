/*
 * Creates a 16 kHz mono 16-bit PCM WAV file through the sndfile library and appends frames to it.
 */
#include "audio/wav_sink.h"

#include "audio/frame.h"

namespace voicekit {

std::unique_ptr<WavSink> WavSink::Create(const std::string& path) {
    const SndfileLibrary* sndfile = OpenSndfileLibrary();
    // Without the sndfile library there is no sink; FileDevice then treats the open as failed.
    if (sndfile == nullptr) return nullptr;
    SF_INFO info{};
    info.samplerate = kInternalRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sndfile->open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return nullptr;
    return std::unique_ptr<WavSink>(new WavSink(file));
}

bool WavSink::Write(const std::int16_t* samples, int count) {
    // The file is mono, so frames equal samples. Success means every sample was written.
    return OpenSndfileLibrary()->writef_short(m_file.get(), samples, count) == count;
}

}  // namespace voicekit
