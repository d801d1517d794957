#include "audio/file_device.h"

#include <algorithm>

#include "audio/frame.h"

namespace voicekit {

FileDevice::FileDevice(std::string input_path, std::string output_path)
    : PacedDevice(true),
      m_input_path(std::move(input_path)),
      m_output_path(std::move(output_path)) {}

FileDevice::~FileDevice() {
    Stop();
}

// The files stay open from the first start to the device's end, so that a
// device stopped while no channel is active goes on where it was.
bool FileDevice::Open() {
    if (m_opened) return true;
    if (!m_input_path.empty()) {
        m_source = WavSource::Open(m_input_path, true);
        if (!m_source) return false;
    }
    if (!m_output_path.empty()) {
        m_sink = WavSink::Create(m_output_path);
        if (!m_sink) {
            m_source.reset();
            return false;
        }
    }
    m_opened = true;
    return true;
}

void FileDevice::Capture(std::int16_t* samples) {
    if (m_source) {
        m_source->Read(samples, kFrameSamples);
    } else {
        std::fill(samples, samples + kFrameSamples, 0);
    }
}

void FileDevice::Playout(const std::int16_t* samples) {
    if (m_sink) m_sink->Write(samples, kFrameSamples);
}

}  // namespace voicekit
