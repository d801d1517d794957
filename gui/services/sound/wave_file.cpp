/*
 * Validates a WAV file's RIFF chunk layout by hand, then decodes it through the sndfile library
 * into interleaved 16-bit samples. LoadWaveFile runs CheckWaveFile first, so the library only sees
 * files with a well-formed format chunk and a data chunk inside the file. The decoded size is
 * bounded by kMaxWaveSoundBytes from the frame count before any sample is read.
 */
#include "sound/wave_file.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "sound_libraries/sndfile_library.h"

namespace {

uint32_t Le32(const unsigned char* p) {
    // Casting the top byte keeps the shift out of signed int, where 0x80 << 24 would overflow.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

constexpr uint32_t kMaxFormatSize = 40;  // the extensible format, the largest there is

// A format chunk is 16 bytes, or 18 plus the extra size it announces.
std::string CheckFormat(const unsigned char* fmt, uint32_t size) {
    // E.g. size 18 needs extra size 0 and size 40 needs extra size 22; sizes 17 and 41 fail.
    if (size != 16) {
        if (size < 18 || size > kMaxFormatSize) return "format chunk of a bad size";
        if (18u + Le16(fmt + 16) != size) return "format chunk of a bad size";
    }
    // In the format chunk, offset 2 holds the channel count and offset 4 the sample rate.
    if (Le16(fmt + 2) == 0) return "format without channels";
    if (Le32(fmt + 4) == 0) return "format without a sample rate";
    return {};
}

struct SndFileCloser {
    // Closes through the loaded library, so the unique_ptr in LoadWaveFile releases the handle on
    // every return.
    void operator()(SNDFILE* file) const { OpenSndfileLibrary()->close(file); }
};

}  // namespace

std::string CheckWaveFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot open the file";
    in.seekg(0, std::ios::end);
    // The real file size bounds every chunk, whatever the RIFF header claims.
    const uint64_t file_size = static_cast<uint64_t>(in.tellg());
    in.seekg(0);
    unsigned char head[12];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        return "not a RIFF WAVE file";
    }
    bool have_format = false;
    uint64_t offset = 12;
    // Chunks are walked by their declared sizes until fewer than 8 bytes remain for a header.
    while (offset + 8 <= file_size) {
        unsigned char chunk[8];
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) break;
        const uint64_t size = Le32(chunk + 4);
        const uint64_t body = offset + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The size is checked against the stack buffer before anything is read into it.
            if (size > kMaxFormatSize || body + size > file_size)
                return "format chunk of a bad size";
            unsigned char fmt[kMaxFormatSize] = {};
            if (!in.read(reinterpret_cast<char*>(fmt), static_cast<std::streamsize>(size))) {
                return "format chunk of a bad size";
            }
            if (auto problem = CheckFormat(fmt, static_cast<uint32_t>(size)); !problem.empty()) {
                return problem;
            }
            // A later format chunk is checked the same way and only sets the flag again.
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format) return "data chunk before the format chunk";
            if (body + size > file_size) return "data chunk larger than the file";
            // The first data chunk after a format chunk ends the check; later chunks are not
            // looked at.
            return {};
        }
        // Bodies are padded to even length, so an odd size skips one more byte; e.g. a 13-byte
        // chunk at offset 12 puts the next header at 34.
        offset = body + size + (size & 1);
    }
    return have_format ? "no data chunk" : "no format chunk";
}

std::optional<spWaveData> LoadWaveFile(const std::string& path, std::string& reason) {
    reason = CheckWaveFile(path);
    if (!reason.empty()) return std::nullopt;
    const SndfileLibrary* sndfile = OpenSndfileLibrary();
    if (sndfile == nullptr) {
        reason = "the sound file library is missing";
        return std::nullopt;
    }
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndFileCloser> file(sndfile->open(path.c_str(), SFM_READ, &info));
    if (!file) {
        reason = sndfile->strerror(nullptr);
        return std::nullopt;
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
        reason = "unsupported format";
        return std::nullopt;
    }
    // A compressed file expands when read (GSM about ten times), so the
    // bound is on what it becomes, checked before anything is read.
    const uint64_t samples_bound = kMaxWaveSoundBytes / sizeof(int16_t);
    // Dividing the bound instead of multiplying frames by channels cannot overflow; e.g. stereo
    // allows at most 33554432 / 2 / 2 = 8388608 frames.
    if (info.frames < 0 ||
        static_cast<uint64_t>(info.frames) > samples_bound / static_cast<uint64_t>(info.channels)) {
        reason = "the sound takes " + std::to_string(info.frames) + " frames of " +
                 std::to_string(info.channels) + " channel(s), more than the " +
                 std::to_string(kMaxWaveSoundBytes) + " bytes a sound may take";
        return std::nullopt;
    }
    spWaveData wave;
    wave.channels = info.channels;
    wave.sample_rate = info.samplerate;
    // After the check, frames times channels is at most 16777216, so the size fits.
    wave.samples.resize(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t read = sndfile->readf_short(file.get(), wave.samples.data(), info.frames);
    // A file that yields fewer frames than its header announced is refused rather than padded.
    if (read != info.frames) {
        reason = "short read";
        return std::nullopt;
    }
    return wave;
}
