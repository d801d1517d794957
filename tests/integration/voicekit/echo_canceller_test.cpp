/*
 * Checks end to end that the voice kit's echo canceller removes an echo it cannot avoid hearing.
 * EchoPathDevice stands in for the audio hardware: every frame the kit plays out is delayed and
 * attenuated, then fed back as microphone input, and a copy of that echo is kept. The test plays a
 * noise file as the far end, records what the kit passes on from the microphone, and compares the
 * power of the last second of echo with the power left after cancellation.
 */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "audio/frame.h"
#include "audio/paced_device.h"
#include "kit/voice_engine_impl.h"
#include "kit_instance.h"
#include "kit_test_support.h"

namespace voicekit::testing {
namespace {

using namespace std::chrono_literals;

// A room in a box: what the kit plays comes back into its microphone 40 ms
// later at -6 dB. Keeps the echo it fed in, frame by frame.
class EchoPathDevice final : public PacedDevice {
  public:
    // The line is prefilled with this many zeros, so each captured sample is the one played
    // kDelaySamples earlier. For example, a 16000 Hz rate gives 640 samples.
    static constexpr int kDelaySamples = kInternalRate * 40 / 1000;
    static constexpr double kGain = 0.5;  // -6 dB

    EchoPathDevice() : m_line(kDelaySamples, 0) {}
    ~EchoPathDevice() override { Stop(); }
    const char* Name() const override { return "echo path"; }

    std::vector<std::int16_t> Echo() {
        std::lock_guard lock(m_mutex);
        return m_echo;
    }

  protected:
    // Each captured frame pops kFrameSamples from the front of the line and logs the scaled
    // values, so m_echo lines up sample for sample with what the kit received.
    void Capture(std::int16_t* samples) override {
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < kFrameSamples; ++i) {
            samples[i] = static_cast<std::int16_t>(std::lround(m_line.front() * kGain));
            m_line.pop_front();
            m_echo.push_back(samples[i]);
        }
    }
    void Playout(const std::int16_t* samples) override {
        std::lock_guard lock(m_mutex);
        m_line.insert(m_line.end(), samples, samples + kFrameSamples);
    }

  private:
    std::mutex m_mutex;
    std::deque<std::int16_t> m_line;
    std::vector<std::int16_t> m_echo;
};

class Collector : public OutStream {
  public:
    // The length is in bytes, and halving it gives the count of 16-bit samples.
    bool Write(const void* buffer, int length) override {
        const auto* s = static_cast<const std::int16_t*>(buffer);
        samples.insert(samples.end(), s, s + length / 2);
        return true;
    }
    std::vector<std::int16_t> samples;
};

void WriteNoiseWav(const std::string& path, double seconds) {
    SF_INFO info{};
    info.samplerate = kInternalRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    // The fixed seed makes the far-end noise the same on every run. The clamp keeps the Gaussian
    // values, with a standard deviation of 3000, inside the int16 range.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 3000);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * kInternalRate));
    for (auto& s : samples)
        s = static_cast<std::int16_t>(std::clamp(noise(random), -32000.0, 32000.0));
    sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

double PowerOf(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count) {
    return MeanPower(samples.data() + from, count);
}

TEST(EchoCanceller, AttenuatesASyntheticEchoPathAfterConvergence) {
    ScratchDir dir;
    WriteNoiseWav(dir.Path("far_end.wav"), 2.0);
    KitInstance kit;
    auto device = std::make_unique<EchoPathDevice>();
    EchoPathDevice* path = device.get();
    ImplOf(kit.engine)->Core().UseAudioDevice(std::move(device));
    ASSERT_EQ(kit.base->Init(), 0);
    ASSERT_EQ(kit.vqe->SetECStatus(true, 0, 0, 28), 0);
    bool enabled = false;
    int mode = -1;
    ASSERT_EQ(kit.vqe->GetECStatus(enabled, mode), 0);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(mode, 0);

    // Recording starts before the device does, so that recorded frame i is
    // device frame i.
    Collector microphone;
    ASSERT_EQ(kit.file->StartRecordingMicrophone(&microphone), 0);
    const int channel = kit.base->CreateChannel();
    ASSERT_EQ(kit.file->StartPlayingFileLocally(channel, dir.Path("far_end.wav").c_str(), true), 0);
    ASSERT_EQ(kit.base->StartPlayout(channel), 0);
    // The kit runs for three seconds, which is longer than the two-second file, so the canceller
    // has time to converge before the measured window.
    std::this_thread::sleep_for(3000ms);
    ASSERT_EQ(kit.file->StopRecordingMicrophone(), 0);
    // The kit owns the device: read it before the kit ends.
    const std::vector<std::int16_t> echo = path->Echo();
    kit.base->Terminate();

    // Requiring more than two seconds and measuring only the final second leaves the first stretch
    // for convergence. Because recording starts before the device does, the same index picks the
    // same instant in both echo and microphone.
    const std::size_t second = kInternalRate;
    ASSERT_GT(microphone.samples.size(), 2 * second);
    const std::size_t from = microphone.samples.size() - second;
    const double echo_power = PowerOf(echo, from, second);
    const double residual_power = PowerOf(microphone.samples, from, second);
    ASSERT_GT(echo_power, 1e5) << "the far end must be audible in the echo";
    // The floor of 1e-3 keeps a silent residual from dividing by zero. For example, an echo power
    // of 1e6 and a residual of 1e4 give 10·log10(100) = 20 dB, which just passes.
    const double attenuation_db = 10 * std::log10(echo_power / std::max(residual_power, 1e-3));
    RecordProperty("attenuation_db", std::to_string(attenuation_db));
    EXPECT_GE(attenuation_db, 20.0);
}

}  // namespace
}  // namespace voicekit::testing
