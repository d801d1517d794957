#pragma once

#include <speex/speex_resampler.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "voicekit/types.h"

namespace telvane::media {

// G.711 µ-law byte of a 16-bit sample.
std::uint8_t MuLaw(std::int16_t sample);

// Records both sides of a call into a WAV file at 8 kHz: the two sides
// mixed into 16-bit mono, or µ-law stereo with the microphone on the left
// and the playout on the right. The kit writes each side on its own audio
// thread; each side is decimated through a low-pass resampler and placed by
// its own sample count, so that the sides line up whichever comes first.
// The file is written from one place under the recorder's lock.
class CallRecorder {
  public:
    enum class Format { kLinearMono, kMuLawStereo };

    static std::unique_ptr<CallRecorder> Open(const std::string& path, Format format);
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;
    ~CallRecorder();

    voicekit::OutStream& microphone() { return m_sides[0]; }
    voicekit::OutStream& playout() { return m_sides[1]; }

    // Writes what is pending (the shorter side padded with silence), fills
    // in the header's sizes and closes the file. Later writes are dropped.
    void Finish();

  private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    struct ResamplerDeleter {
        void operator()(SpeexResamplerState* state) const { speex_resampler_destroy(state); }
    };
    class Side : public voicekit::OutStream {
      public:
        bool Write(const void* buffer, int length) override;
        CallRecorder* owner = nullptr;
        int index = 0;
    };

    CallRecorder(std::unique_ptr<std::FILE, FileCloser> file, Format format);
    bool Take(int side, const std::int16_t* samples, std::size_t count);
    // Places 8 kHz samples of one side at that side's position, joining what
    // the other side has already written there.
    void Place(int side, const std::int16_t* samples, std::size_t count);

    std::mutex m_lock;
    std::unique_ptr<std::FILE, FileCloser> m_file;
    Format m_format;
    Side m_sides[2];
    std::unique_ptr<SpeexResamplerState, ResamplerDeleter> m_resamplers[2];
    std::uint32_t m_frames[2] = {0, 0};  // frames each side has written
};

}  // namespace telvane::media
