#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsp/resampler.h"
#include "sound_libraries/sndfile_library.h"

namespace voicekit {

// Reads a sound file (any rate and channel count libsndfile takes) as 16 kHz
// mono frames, optionally from the start again at its end.
class WavSource {
  public:
    static std::unique_ptr<WavSource> Open(const std::string& path, bool loop);

    // Fills count samples; after the end of a file that does not loop the rest
    // is silence and the answer is false.
    bool Read(std::int16_t* samples, int count);

  private:
    struct Closer {
        void operator()(SNDFILE* file) const { OpenSndfileLibrary()->close(file); }
    };
    WavSource(SNDFILE* file, const SF_INFO& info, bool loop);
    bool Refill();

    std::unique_ptr<SNDFILE, Closer> m_file;
    int m_channels;
    bool m_loop;
    bool m_ended = false;
    Resampler m_resampler;
    int m_read_frames;
    std::vector<std::int16_t> m_interleaved;
    std::vector<std::int16_t> m_mono;
    std::vector<std::int16_t> m_pending;  // resampled, not yet given out
    std::size_t m_pending_start = 0;
};

}  // namespace voicekit
