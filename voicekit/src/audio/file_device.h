#pragma once

#include <memory>
#include <string>

#include "audio/paced_device.h"
#include "audio/wav_sink.h"
#include "audio/wav_source.h"

namespace voicekit {

// Capture from a WAV file, looped (silence without one); playout into a WAV
// file at 16 kHz (discarded without one).
class FileDevice final : public PacedDevice {
  public:
    FileDevice(std::string input_path, std::string output_path);
    ~FileDevice() override;
    const char* Name() const override { return "file"; }

  protected:
    bool Open() override;
    void Capture(std::int16_t* samples) override;
    void Playout(const std::int16_t* samples) override;

  private:
    std::string m_input_path;
    std::string m_output_path;
    std::unique_ptr<WavSource> m_source;
    std::unique_ptr<WavSink> m_sink;
    bool m_opened = false;
};

}  // namespace voicekit
