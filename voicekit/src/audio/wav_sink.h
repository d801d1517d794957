#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sound_libraries/sndfile_library.h"

namespace voicekit {

// Writes 16 kHz mono 16-bit samples into a WAV file; the header is completed
// when the sink is destroyed.
class WavSink {
  public:
    static std::unique_ptr<WavSink> Create(const std::string& path);
    bool Write(const std::int16_t* samples, int count);

  private:
    struct Closer {
        void operator()(SNDFILE* file) const { OpenSndfileLibrary()->close(file); }
    };
    explicit WavSink(SNDFILE* file) : m_file(file) {}
    std::unique_ptr<SNDFILE, Closer> m_file;
};

}  // namespace voicekit
