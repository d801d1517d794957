/*
 * Reads a sound file through sndfile as 16 kHz mono. Refill reads a block of interleaved frames,
 * rewinding at the end when looping. It averages the channels to mono, resamples to 16 kHz and
 * appends the result to a pending buffer. Read hands out pending samples and refills when the
 * buffer runs dry. After the end of a file that does not loop, Read returns silence and false from
 * then on.
 */
#include "audio/wav_source.h"

#include <algorithm>
#include <cstring>

#include "audio/frame.h"

namespace voicekit {

namespace {
// About a quarter of a second per read: a file read on the audio thread every
// few frames costs more than the frames themselves.
int ReadFrames(int sample_rate) {
    // For example, 44100 Hz gives 11025, clamped to 8192 frames; 8000 Hz gives 2000; 1000 Hz would
    // give 250, raised to 480.
    return std::clamp(sample_rate / 4, 480, 8192);
}
}  // namespace

std::unique_ptr<WavSource> WavSource::Open(const std::string& path, bool loop) {
    const SndfileLibrary* sndfile = OpenSndfileLibrary();
    if (sndfile == nullptr) return nullptr;
    SF_INFO info{};
    SNDFILE* file = sndfile->open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return nullptr;
    // Only 1 to 8 channels and 4 kHz to 192 kHz are accepted. The lower rate bound is what the
    // capacity in Refill relies on.
    if (info.channels <= 0 || info.channels > 8 || info.samplerate < 4000 ||
        info.samplerate > 192000) {
        sndfile->close(file);
        return nullptr;
    }
    return std::unique_ptr<WavSource>(new WavSource(file, info, loop));
}

WavSource::WavSource(SNDFILE* file, const SF_INFO& info, bool loop)
    : m_file(file),
      m_channels(info.channels),
      m_loop(loop),
      m_resampler(info.samplerate, kInternalRate),
      m_read_frames(ReadFrames(info.samplerate)),
      m_interleaved(static_cast<std::size_t>(m_read_frames * info.channels)),
      m_mono(static_cast<std::size_t>(m_read_frames)) {}

bool WavSource::Refill() {
    const SndfileLibrary& sndfile = *OpenSndfileLibrary();
    sf_count_t frames = sndfile.readf_short(m_file.get(), m_interleaved.data(), m_read_frames);
    // On a looping source an empty read rewinds once. A file with no frames at all still yields
    // zero frames and ends the source.
    if (frames <= 0 && m_loop) {
        sndfile.seek(m_file.get(), 0, SEEK_SET);
        frames = sndfile.readf_short(m_file.get(), m_interleaved.data(), m_read_frames);
    }
    if (frames <= 0) return false;
    for (sf_count_t i = 0; i < frames; ++i) {
        int sum = 0;
        for (int c = 0; c < m_channels; ++c) sum += m_interleaved[i * m_channels + c];
        // Plain average of the channels. The sum is an int, so even 8 channels at full scale
        // cannot overflow.
        m_mono[i] = static_cast<std::int16_t>(sum / m_channels);
    }
    // Room for upsampling from the lowest accepted rate, 4 kHz (a 4× rise), plus 16 spare. For
    // example, 480 frames gives 1920 + 16 = 1936 samples.
    const int capacity = static_cast<int>(frames) * kInternalRate / 4000 + 16;
    const std::size_t kept = m_pending.size() - m_pending_start;
    if (kept > 0) {
        // Leftover samples move to the front so the buffer does not grow with every refill.
        std::memmove(m_pending.data(), m_pending.data() + m_pending_start,
                     kept * sizeof(std::int16_t));
    }
    m_pending.resize(kept + static_cast<std::size_t>(capacity));
    const int produced = m_resampler.Process(m_mono.data(), static_cast<int>(frames),
                                             m_pending.data() + kept, capacity);
    m_pending.resize(kept + static_cast<std::size_t>(produced));
    m_pending_start = 0;
    return true;
}

bool WavSource::Read(std::int16_t* samples, int count) {
    int written = 0;
    while (written < count) {
        const std::size_t available = m_pending.size() - m_pending_start;
        if (available == 0) {
            // m_ended stays set, so once the file has ended Read stops calling into sndfile.
            if (m_ended || !Refill()) {
                m_ended = true;
                std::fill(samples + written, samples + count, 0);
                return false;
            }
            continue;
        }
        // Takes whatever is pending, up to what is still missing. A 160-sample Read may need
        // several refills, or none.
        const int take = static_cast<int>(std::min<std::size_t>(available, count - written));
        std::memcpy(samples + written, m_pending.data() + m_pending_start,
                    sizeof(std::int16_t) * static_cast<std::size_t>(take));
        m_pending_start += static_cast<std::size_t>(take);
        written += take;
    }
    return true;
}

}  // namespace voicekit
