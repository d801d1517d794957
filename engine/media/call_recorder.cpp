/*
 * Records a call into a WAV file from two streams the kit feeds. Each Side's Write passes 16 kHz
 * samples to Take, which under the lock decimates them to 8 kHz in blocks for Place. Place merges
 * each block with what the other side already wrote at the same frames. Each side keeps its own
 * frame count; Close trims the file to the longer side and fills in the sizes the header leaves at
 * zero.
 */
#include "media/call_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>

#include "base/own_file.h"
#include "base/whole_write.h"

namespace telvane::media {
namespace {

constexpr int kInputRate = 16000;
constexpr int kFileRate = 8000;
constexpr std::uint32_t kHeaderBytes = 44;
constexpr std::size_t kBlockFrames = 512;
// MuLaw(0) works out to 0xFF: 0 plus the bias 132 has no bit set from 14 down to 8, so exponent
// and mantissa are 0 and the inverted byte is all ones.
constexpr std::uint8_t kMuLawSilence = 0xFF;

void PutLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Frames are 2 bytes in both formats, one 16-bit mono sample or two 8-bit stereo samples, hence
// block align 2 and byte rate 2 × 8000.
std::array<std::uint8_t, kHeaderBytes> Header(CallRecorder::Format format) {
    const bool linear = format == CallRecorder::Format::kLinearMono;
    std::array<std::uint8_t, kHeaderBytes> header{};
    std::uint8_t* h = header.data();
    std::copy_n("RIFF", 4, h);
    std::copy_n("WAVE", 4, h + 8);
    std::copy_n("fmt ", 4, h + 12);
    PutLittleEndian(h + 16, 16, 4);
    PutLittleEndian(h + 20, linear ? 1 : 7, 2);
    PutLittleEndian(h + 22, linear ? 1 : 2, 2);
    PutLittleEndian(h + 24, kFileRate, 4);
    PutLittleEndian(h + 28, 2 * kFileRate, 4);
    PutLittleEndian(h + 32, 2, 2);
    PutLittleEndian(h + 34, linear ? 16 : 8, 2);
    std::copy_n("data", 4, h + 36);
    return header;
}

std::int16_t Saturated(int value) {
    return static_cast<std::int16_t>(std::clamp<int>(
        value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

std::uint8_t MuLaw(std::int16_t sample) {
    int magnitude = sample;
    int sign = 0;
    if (magnitude < 0) {
        sign = 0x80;
        magnitude = -magnitude;
    }
    // The cap keeps -32768, whose magnitude is 32768, within 15 bits after the bias.
    magnitude = std::min(magnitude + 132, 0x7FFF);
    int exponent = 7;
    for (int mask = 0x4000; exponent > 0 && !(magnitude & mask); mask >>= 1) --exponent;
    // Example: 1000 becomes 1132, whose highest set bit is 10, so the exponent is 3, the mantissa
    // is (1132 >> 6) & 15 = 1, and the byte is ~0x31 = 0xCE.
    const int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
    return static_cast<std::uint8_t>(~(sign | (exponent << 4) | mantissa));
}

std::unique_ptr<CallRecorder> CallRecorder::Open(const std::string& path, Format format) {
    // Read as well: each side joins the frames the other already wrote.
    const int fd = base::OpenOwnFile(path, O_RDWR);
    if (fd < 0) return nullptr;
    // The recorder is built before the header is written, so every early return frees it and its
    // destructor closes the descriptor.
    std::unique_ptr<CallRecorder> recorder(new CallRecorder(fd, format));
    const auto header = Header(format);
    if (!base::WriteAllAt(fd, 0, header.data(), header.size())) return nullptr;
    for (auto& resampler : recorder->m_resamplers) {
        if (!resampler) return nullptr;
    }
    return recorder;
}

CallRecorder::CallRecorder(int fd, Format format) : m_fd(fd), m_format(format) {
    for (int side = 0; side < 2; ++side) {
        m_sides[side].owner = this;
        m_sides[side].index = side;
        int error = 0;
        m_resamplers[side].reset(
            speex_resampler_init(1, kInputRate, kFileRate, SPEEX_RESAMPLER_QUALITY_VOIP, &error));
    }
}

CallRecorder::~CallRecorder() {
    Finish();
}

bool CallRecorder::Side::Write(const void* buffer, int length) {
    if (length <= 0) return true;
    // Lengths are bytes, halved into 16-bit samples with an odd last byte dropped; non-positive
    // lengths count as written.
    return owner->Take(index, static_cast<const std::int16_t*>(buffer),
                       static_cast<std::size_t>(length) / 2);
}

bool CallRecorder::Take(int side, const std::int16_t* samples, std::size_t count) {
    std::lock_guard<std::mutex> lock(m_lock);
    // After a failure or Finish the descriptor is -1 and further samples are refused.
    if (m_fd < 0) return false;
    std::int16_t decimated[kBlockFrames];
    while (count > 0) {
        spx_uint32_t in = static_cast<spx_uint32_t>(std::min<std::size_t>(count, kBlockFrames));
        spx_uint32_t out = kBlockFrames;
        // The resampler sets in to the samples consumed and out to those produced; 512 inputs
        // yield about 256 outputs.
        speex_resampler_process_int(m_resamplers[side].get(), 0, samples, &in, decimated, &out);
        if (!Place(side, decimated, out)) {
            m_failed = true;
            Close();
            return false;
        }
        samples += in;
        count -= in;
        if (in == 0) break;
    }
    return true;
}

bool CallRecorder::Place(int side, const std::int16_t* samples, std::size_t count) {
    const std::uint32_t first = m_frames[side];
    // Example: the microphone is at 300 frames and the playout at 100, placing 256. Joined is 200,
    // so 400 bytes are read back from frame 100 and the last 56 frames are new.
    const std::uint32_t other_end = m_frames[1 - side];
    // Frames past our own position that the file already holds are the
    // other side's alone.
    const std::size_t joined =
        other_end > first ? std::min<std::size_t>(count, other_end - first) : 0;
    std::uint8_t frames[2 * kBlockFrames];
    const off_t at = kHeaderBytes + 2 * off_t{first};
    if (joined > 0 && pread(m_fd, frames, 2 * joined, at) != static_cast<ssize_t>(2 * joined)) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* frame = frames + 2 * i;
        if (m_format == Format::kLinearMono) {
            const int other = i < joined ? static_cast<std::int16_t>(frame[0] | frame[1] << 8) : 0;
            PutLittleEndian(frame, static_cast<std::uint16_t>(Saturated(other + samples[i])), 2);
        } else {
            if (i >= joined) frame[1 - side] = kMuLawSilence;
            frame[side] = MuLaw(samples[i]);
        }
    }
    if (!base::WriteAllAt(m_fd, at, frames, 2 * count)) return false;
    m_frames[side] = first + static_cast<std::uint32_t>(count);
    return true;
}

bool CallRecorder::Finish() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_fd >= 0) Close();
    return !m_failed;
}

void CallRecorder::Close() {
    // The shorter side is silence up to the longer one's end, which µ-law
    // frames already hold and linear frames need no change for. A write cut
    // short leaves bytes past that end: the header must not claim them,
    // nor the file hold them.
    const std::uint32_t data_bytes = 2 * std::max(m_frames[0], m_frames[1]);
    std::uint8_t sizes[2][4];
    // Example: sides at 1000 and 800 frames give 2000 data bytes, a 2044-byte file and a RIFF size
    // of 2036.
    PutLittleEndian(sizes[0], data_bytes + kHeaderBytes - 8, 4);
    PutLittleEndian(sizes[1], data_bytes, 4);
    const bool closed = ftruncate(m_fd, kHeaderBytes + off_t{data_bytes}) == 0 &&
                        base::WriteAllAt(m_fd, 4, sizes[0], 4) &&
                        base::WriteAllAt(m_fd, 40, sizes[1], 4);
    const bool released = close(m_fd) == 0;
    m_fd = -1;
    m_failed = m_failed || !closed || !released;
}

}  // namespace telvane::media
