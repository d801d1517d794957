/*
 * Little-endian writers fill in the fields, Chunk and Riff wrap bodies in their headers, and
 * PcmWave puts them together as a mono 16-bit PCM file. Write stores the bytes unchanged.
 */
#pragma once
// Builds WAV files byte by byte, so that tests can make broken ones too.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace wave_bytes {

// Least significant byte first. For example, 8000 = 0x1F40 gives bytes 40 1F 00 00.
inline void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}
inline void Put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
}

// A PCM format chunk body of 16 bytes.
inline std::string PcmFormat(uint16_t channels, uint32_t rate) {
    std::string f;
    Put16(f, 1);
    Put16(f, channels);
    Put32(f, rate);
    // Byte rate and block alignment assume 2 bytes per sample per channel. For example, mono at
    // 8000 Hz gives 16000 bytes per second and blocks of 2 bytes.
    Put32(f, rate * channels * 2);
    Put16(f, channels * 2);
    Put16(f, 16);
    return f;
}

// A non-negative announced size is written instead of the true body size, so tests can make lying
// headers. An odd body gets a zero pad byte that the size does not count.
inline std::string Chunk(const std::string& id, const std::string& body, int64_t announced = -1) {
    std::string c = id;
    Put32(c, announced < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(announced));
    c += body;
    if (body.size() % 2) c.push_back('\0');
    return c;
}

inline std::string Riff(const std::string& chunks) {
    std::string r = "RIFF";
    // The RIFF size counts the 4-byte "WAVE" tag plus all chunks.
    Put32(r, static_cast<uint32_t>(4 + chunks.size()));
    return r + "WAVE" + chunks;
}

inline std::string Samples(const std::vector<int16_t>& samples) {
    std::string s;
    for (int16_t v : samples) Put16(s, static_cast<uint16_t>(v));
    return s;
}

inline std::string PcmWave(const std::vector<int16_t>& samples, uint32_t rate = 8000) {
    return Riff(Chunk("fmt ", PcmFormat(1, rate)) + Chunk("data", Samples(samples)));
}

inline void Write(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next call reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace wave_bytes
