/*
 * Support helpers for the kit tests: a finder of free UDP port pairs, WAV writing and reading
 * through libsndfile, and tone measurement. TonePower uses a Goertzel filter; ToneToRestDb and
 * MedianToneToRestDb build on it to give a tone-to-rest ratio in dB. A scratch directory is
 * created with mkdtemp and removed recursively when it goes.
 */
#include "kit_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <stdexcept>

namespace voicekit::testing {

namespace {
// Binds to loopback only; on a failed bind it closes the socket and returns -1.
int BindUdp(int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

int FreePortPair() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Port 0 lets the kernel pick a free port, whose low bit is then cleared: 40001 becomes
        // 40000, and both 40000 and 40001 are then tried.
        const int probe = BindUdp(0);
        if (probe < 0) continue;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        const int port = ntohs(address.sin_port) & ~1;
        close(probe);
        // The upper bound keeps port+1 within range.
        if (port < 1024 || port > 65532) continue;
        const int first = BindUdp(port);
        const int second = BindUdp(port + 1);
        if (first >= 0) close(first);
        if (second >= 0) close(second);
        // Both test sockets are closed before returning, so the pair is only known to have been
        // free at that moment.
        if (first >= 0 && second >= 0) return port;
    }
    throw std::runtime_error("no free port pair");
}

void WriteToneWav(const std::string& path, double frequency_hz, int sample_rate, double seconds,
                  double amplitude) {
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    // For example, one second at 16 kHz gives 16000 samples.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * sample_rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(
            amplitude * std::sin(2 * std::numbers::pi * frequency_hz * i / sample_rate));
    }
    sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

std::vector<std::int16_t> ReadWav(const std::string& path, int* sample_rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    // Channels stay interleaved, and an unopenable file gives an empty vector.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    if (sample_rate != nullptr) *sample_rate = info.samplerate;
    return samples;
}

double TonePower(const std::int16_t* samples, std::size_t count, double frequency_hz,
                 int sample_rate) {
    if (count == 0) return 0;
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency_hz / sample_rate);
    double s1 = 0;
    double s2 = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // Dividing by count² makes a sine of amplitude a give about a²/4 whatever the block length.
    return power / (static_cast<double>(count) * count);
}

double MeanPower(const std::int16_t* samples, std::size_t count) {
    if (count == 0) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return sum / static_cast<double>(count);
}

double ToneToRestDb(const std::int16_t* samples, std::size_t count, double frequency_hz,
                    int sample_rate) {
    // A sine of amplitude a has mean power a*a/2 and Goertzel power a*a/4.
    const double tone = 2 * TonePower(samples, count, frequency_hz, sample_rate);
    // Removing the tone from the mean leaves the rest. The 1e-3 floor keeps a pure tone finite and
    // a silent block at 0 dB.
    const double rest = std::max(MeanPower(samples, count) - tone, 1e-3);
    return 10 * std::log10(std::max(tone, 1e-3) / rest);
}

double MedianToneToRestDb(const std::int16_t* samples, std::size_t count, double frequency_hz,
                          int sample_rate) {
    // 50 ms blocks: 800 samples at 16 kHz, so 4000 samples give five values and the middle one,
    // sorted index 2, is returned. Less than one block returns 0.
    const std::size_t block = static_cast<std::size_t>(sample_rate / 20);
    std::vector<double> values;
    for (std::size_t start = 0; start + block <= count; start += block) {
        values.push_back(ToneToRestDb(samples + start, block, frequency_hz, sample_rate));
    }
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "voicekit-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    m_path = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace voicekit::testing
