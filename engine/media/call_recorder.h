#pragma once

#include <speex/speex_resampler.h>

#include <cstdint>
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
// The file is written from one place under the recorder's lock. A write the
// file does not take (a full disk, the file-size limit) ends the recording
// there: the file is closed as a WAV of what it holds and later frames are
// dropped.
class CallRecorder {
  public:
    enum class Format { kLinearMono, kMuLawStereo };

    // Creates the file as base::OpenOwnFile does (mode 0600, never through
    // a symbolic link, only a regular file) and writes its header. None
    // when that fails.
    static std::unique_ptr<CallRecorder> Open(const std::string& path, Format format);
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;
    ~CallRecorder();

    voicekit::OutStream& microphone() { return m_sides[0]; }
    voicekit::OutStream& playout() { return m_sides[1]; }

    // Fills in the header's sizes (the shorter side padded with silence)
    // and closes the file; later writes are dropped. False when any write
    // of the recording failed: the file then holds what came before it.
    bool Finish();

  private:
    struct ResamplerDeleter {
        void operator()(SpeexResamplerState* state) const { speex_resampler_destroy(state); }
    };
    class Side : public voicekit::OutStream {
      public:
        bool Write(const void* buffer, int length) override;
        CallRecorder* owner = nullptr;
        int index = 0;
    };

    CallRecorder(int fd, Format format);
    bool Take(int side, const std::int16_t* samples, std::size_t count);
    // Places 8 kHz samples of one side at that side's position, joining what
    // the other side has already written there. False when the file did
    // not take them.
    bool Place(int side, const std::int16_t* samples, std::size_t count);
    // Cuts the file to the frames both sides wrote, fills in the header and
    // closes it. Under the lock.
    void Close();

    std::mutex m_lock;
    int m_fd = -1;
    bool m_failed = false;
    Format m_format;
    Side m_sides[2];
    std::unique_ptr<SpeexResamplerState, ResamplerDeleter> m_resamplers[2];
    std::uint32_t m_frames[2] = {0, 0};  // frames each side has written
};

}  // namespace telvane::media
