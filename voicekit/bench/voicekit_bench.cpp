// Measures what one machine gets out of the voice kit: CPU time per
// full-duplex channel and the most simultaneous calls without playout
// underruns, per codec, and the delay from capture at the sender to playout
// at the receiver. Two kit instances call each other over loopback RTP; their
// devices are paced test devices, so the figures are the kit's own.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <vector>

#include "audio/frame.h"
#include "audio/paced_device.h"
#include "channel/channel.h"
#include "kit/media_engine.h"
#include "kit/voice_engine_impl.h"
#include "voicekit/voicekit.h"

namespace voicekit::bench {
namespace {

using namespace std::chrono_literals;

double MonotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Capture: a steady tone, or 20 ms bursts of it every 400 ms with silence
// between (for the delay). Playout: finds the start of each burst.
class BenchDevice final : public PacedDevice {
  public:
    explicit BenchDevice(bool bursts) : m_bursts(bursts) {}
    ~BenchDevice() override { Stop(); }
    const char* Name() const override { return "bench"; }

    std::vector<double> BurstSent() {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    std::vector<double> BurstHeard() {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }
    // Time the kit took for each frame (between capture and playout).
    std::vector<double> TakeFrameTimes() {
        std::lock_guard lock(m_mutex);
        std::vector<double> times;
        times.swap(m_frame_times);
        return times;
    }

  protected:
    // Called once per frame of kFrameSamples samples. m_tick is stamped before the frame is
    // generated; Playout measures each frame's work from it. m_sample keeps counting across
    // frames, so the tone's phase and the 400 ms burst schedule run continuously from the first
    // frame.
    void Capture(std::int16_t* samples) override {
        m_tick = MonotonicSeconds();
        for (int i = 0; i < kFrameSamples; ++i, ++m_sample) {
            // in_period is the sample's position in its 400 ms period: kInternalRate * 4 / 10
            // samples, or 6400 at a rate of 16000. The burst is the first kInternalRate / 50 of
            // them (20 ms, 320 samples at 16000).
            const long in_period = m_sample % (kInternalRate * 4 / 10);
            const bool on = !m_bursts || in_period < kInternalRate / 50;
            // Only the first sample of each period is logged, so m_sent holds one time per burst.
            // The time is back-dated by the frame length plus the sample's offset within the
            // frame.
            if (m_bursts && in_period == 0) {
                std::lock_guard lock(m_mutex);
                // The frame covers the 10 ms before the tick.
                m_sent.push_back(m_tick - kFrameMs / 1000.0 + i / double(kInternalRate));
            }
            // A 1000 Hz sine of amplitude 10000 while on, exact zeros otherwise. The phase comes
            // from the global sample count, so it does not restart at frame edges.
            samples[i] =
                on ? static_cast<std::int16_t>(
                         10000 * std::sin(2 * std::numbers::pi * 1000 * m_sample / kInternalRate))
                   : 0;
        }
    }
    // Frame work is the time from the latest Capture stamp to this call. The samples are then
    // scanned for burst onsets.
    void Playout(const std::int16_t* samples) override {
        {
            std::lock_guard lock(m_mutex);
            m_frame_times.push_back(MonotonicSeconds() - m_tick);
        }
        for (int i = 0; i < kFrameSamples; ++i) {
            // The threshold sits well below the tone's 10000 amplitude, so a tone weakened by the
            // codec still counts as loud.
            const bool loud = std::abs(samples[i]) > 3000;
            // An onset counts only after more than kInternalRate / 10 quiet samples (100 ms). Low
            // samples near the sine's zero crossings reset the run long before that, so one burst
            // yields one entry.
            if (loud && m_quiet_run > kInternalRate / 10) {
                std::lock_guard lock(m_mutex);
                // The frame plays in the 10 ms after the tick.
                m_heard.push_back(m_tick + i / double(kInternalRate));
            }
            // Counts consecutive quiet samples and restarts at zero on any loud one. It carries
            // over between frames.
            m_quiet_run = loud ? 0 : m_quiet_run + 1;
        }
    }

  private:
    const bool m_bursts;
    // Running count of captured samples since construction.
    long m_sample = 0;
    // Consecutive quiet playout samples, kept across Playout calls.
    long m_quiet_run = 0;
    // Written at each Capture and read by Playout to time the frame's work.
    double m_tick = 0;
    // Guards m_sent, m_heard and m_frame_times, which device callbacks append to while the
    // benchmark reads them.
    std::mutex m_mutex;
    std::vector<double> m_sent;
    std::vector<double> m_heard;
    std::vector<double> m_frame_times;
};

// One engine instance with the three interfaces the benchmark uses, running on the given device.
struct Kit {
    // The device is handed to the core before Init, so Init brings the kit up on it. A nonzero
    // Init result throws.
    explicit Kit(std::unique_ptr<AudioDevice> device) {
        engine = VoiceEngine::Create();
        base = VEBase::GetInterface(engine);
        codec = VECodec::GetInterface(engine);
        rtp = VERTP_RTCP::GetInterface(engine);
        ImplOf(engine)->Core().UseAudioDevice(std::move(device));
        if (base->Init() != 0) throw std::runtime_error("Init");
    }
    // Terminate runs before the interfaces are released, and the engine is deleted last.
    ~Kit() {
        base->Terminate();
        codec->Release();
        rtp->Release();
        base->Release();
        VoiceEngine::Delete(engine);
    }
    // Looks up the channel while holding the core's API mutex. The returned shared_ptr keeps the
    // channel usable after the lock is dropped.
    std::shared_ptr<Channel> Find(int id) {
        std::lock_guard api(ImplOf(engine)->Core().ApiMutex());
        return ImplOf(engine)->Core().ChannelOrFail(id);
    }
    VoiceEngine* engine;
    VEBase* base;
    VECodec* codec;
    VERTP_RTCP* rtp;
};

// Linear search of the codec table by payload name, reusing one record. An absent name throws with
// the name as message.
CodecInst CodecNamed(VECodec* codec, const char* name) {
    CodecInst inst{};
    for (int i = 0; i < codec->NumOfCodecs(); ++i) {
        codec->GetCodec(i, inst);
        if (std::strcmp(inst.plname, name) == 0) return inst;
    }
    throw std::runtime_error(name);
}

// Calls between kits A and B: A's channel i talks with B's channel i.
struct Calls {
    // a_device and b_device are declared before a and b, so the raw pointers exist before the kits
    // take ownership of the devices. Only A's device can send bursts; B's always sends the steady
    // tone.
    Calls(int count, bool bursts, int first_port, const char* codec_name = "PCMU",
          double b_phase_ms = 0)
        : a_device(new BenchDevice(bursts)),
          b_device(new BenchDevice(false)),
          a(std::unique_ptr<AudioDevice>(a_device)),
          b(std::unique_ptr<AudioDevice>(b_device)) {
        int port = first_port;
        for (int i = 0; i < count; ++i) {
            const int a_port = port;
            // RTCP goes on port + 1 because rtcp_port is -1, so a call takes four ports. With
            // first_port 30000: A uses 30000/30001, B uses 30002/30003, and the next call starts
            // at 30004.
            const int b_port = port + 2;
            int a_actual = a_port;
            int b_actual = b_port;
            const int a_channel = a.base->CreateChannel();
            const int b_channel = b.base->CreateChannel();
            // A failed bind steps by 4, which keeps the RTP port's spacing and leaves room for its
            // RTCP port. The loops repeat until a bind succeeds.
            while (a.base->SetLocalReceiver(a_channel, a_actual, -1, "127.0.0.1") != 0)
                a_actual += 4;
            while (b.base->SetLocalReceiver(b_channel, b_actual, -1, "127.0.0.1") != 0)
                b_actual += 4;
            // Both ends send with the same entry, taken from A's table.
            const CodecInst send = CodecNamed(a.codec, codec_name);
            a.codec->SetSendCodec(a_channel, send);
            b.codec->SetSendCodec(b_channel, send);
            // Each end sends to the port the other actually bound, not the one first tried.
            a.base->SetSendDestination(a_channel, b_actual, "127.0.0.1");
            b.base->SetSendDestination(b_channel, a_actual, "127.0.0.1");
            for (Kit* kit : {&a, &b}) {
                const int ch = kit == &a ? a_channel : b_channel;
                // A kit's device starts with its first listening channel.
                if (kit == &b && i == 0)
                    std::this_thread::sleep_for(
                        std::chrono::duration<double, std::milli>(b_phase_ms));
                kit->base->StartListen(ch);
                kit->base->StartPlayout(ch);
                kit->base->StartSend(ch);
            }
            a_channels.push_back(a_channel);
            b_channels.push_back(b_channel);
            // The next call's ports start above both ports this call ended on, so a step taken on
            // either side is not reused.
            port = std::max(a_actual, b_actual) + 4;
        }
    }
    // Both directions' playout counters, summed.
    PlayoutBuffer::Counters Playout() {
        PlayoutBuffer::Counters total;
        for (const auto& [kit, channels] :
             {std::pair{&a, &a_channels}, std::pair{&b, &b_channels}}) {
            for (int ch : *channels) {
                // Each channel is looked up anew through Find, under the API mutex.
                const PlayoutBuffer::Counters one = kit->Find(ch)->PlayoutCounters();
                total.underruns += one.underruns;
                total.shed += one.shed;
                total.stretched += one.stretched;
            }
        }
        return total;
    }
    std::uint32_t Underruns() { return Playout().underruns; }
    // Sums the receivers' cumulative_lost over every channel of both kits, so loss in both
    // directions counts.
    std::uint32_t Lost() {
        std::uint32_t total = 0;
        for (int ch : a_channels) total += a.Find(ch)->Statistics().cumulative_lost;
        for (int ch : b_channels) total += b.Find(ch)->Statistics().cumulative_lost;
        return total;
    }

    // Non-owning pointers; the devices are owned by the kits and live as long as they do.
    BenchDevice* a_device;
    BenchDevice* b_device;
    Kit a;
    Kit b;
    std::vector<int> a_channels;
    std::vector<int> b_channels;
};

// Returns process CPU seconds per wall-clock second, that is, cores kept busy. With 0 calls it
// measures idle kits. The first 500 ms of the calls are left out of the measurement.
double CpuSecondsFor(int calls, double seconds, const char* codec = "PCMU") {
    Calls running(calls, false, 30000, codec);
    std::this_thread::sleep_for(500ms);
    const double cpu = ProcessCpuSeconds();
    const double wall = MonotonicSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // For example, 0.08 CPU seconds over 5 wall seconds gives 0.016, or 1.6% of one core.
    return (ProcessCpuSeconds() - cpu) / (MonotonicSeconds() - wall);
}

// Capacity: channels per kit instance, underruns counted after the start-up
// second; the most calls without any.
int MostCalls(const char* codec) {
    // Tries the counts in increasing order and stops at the first one with underruns. The result
    // is the last clean count: 0 if 8 calls already underrun, 64 if every count is clean.
    int best = 0;
    for (int calls : {8, 16, 32, 48, 64}) {
        Calls running(calls, false, 32000, codec);
        std::this_thread::sleep_for(1000ms);
        const std::uint32_t before = running.Underruns();
        // Discards frame times from the start-up second.
        running.a_device->TakeFrameTimes();
        std::this_thread::sleep_for(3000ms);
        // The difference leaves out underruns from start-up.
        const std::uint32_t underruns = running.Underruns() - before;
        std::vector<double> times = running.a_device->TakeFrameTimes();
        std::sort(times.begin(), times.end());
        // Index size * 99 / 100 of the sorted times; with 300 times that is index 297.
        const double p99 = times.empty() ? 0 : times[times.size() * 99 / 100];
        double mean = 0;
        for (double t : times) mean += t;
        mean = times.empty() ? 0 : mean / times.size();
        std::printf(
            "  %-4s %2d calls (%2d channels per kit): frame work mean %.3f ms, 99th %.3f ms of "
            "10 ms; %u underruns in 3 s, %u packets lost\n",
            codec, calls, calls, 1000 * mean, 1000 * p99, underruns, running.Lost());
        if (underruns != 0) break;
        best = calls;
    }
    return best;
}

// One call's capture-to-playout delays (G.711), burst by burst.
struct DelayRun {
    std::vector<double> delays;        // s, every burst heard
    std::vector<double> early_delays;  // s, bursts sent in the call's first two seconds
    PlayoutBuffer::Counters playout;   // both directions, from the call's start
    std::uint32_t lost = 0;
};

// Answers 0 for an empty vector.
double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// Takes its argument by value, so sorting leaves the caller's vector alone. With an even count it
// averages the middle two: {1, 3, 5, 7} gives 4.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Answers 0 for an empty vector.
double Max(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The receiver's device starts phase_ms after the sender's, so that runs
// see the receiver's 10 ms pulls at different points of the packets'
// arrivals, as calls between two machines do.
DelayRun MeasureDelayOnce(double phase_ms) {
    // 5.5 s holds about 13 bursts at one per 400 ms.
    Calls running(1, true, 34000, "PCMU", phase_ms);
    std::this_thread::sleep_for(5500ms);
    DelayRun run;
    run.playout = running.Playout();
    run.lost = running.Lost();
    const auto sent = running.a_device->BurstSent();
    const auto heard = running.b_device->BurstHeard();
    // The early window covers bursts sent in the two seconds starting at the first burst.
    const double early_until = sent.empty() ? 0 : sent.front() + 2.0;
    // Each sent burst is paired with the first heard onset from its start up to 300 ms later.
    // Heard times are in increasing order, so that onset is the earliest one. A burst with no
    // onset in the window adds no delay.
    for (double start : sent) {
        for (double h : heard) {
            if (h >= start && h < start + 0.3) {
                run.delays.push_back(h - start);
                if (start < early_until) run.early_delays.push_back(h - start);
                break;
            }
        }
    }
    return run;
}

// Delay from the sender's capture to the receiver's playout, over runs
// spread across the receiver's 10 ms tick.
int MeasureDelay(int runs) {
    std::printf(
        "Capture-to-playout delay (G.711, 20 ms packets, a 20 ms burst every 400 ms for "
        "5.5 s per call; underruns in both directions from the call's start)   target <= 40 "
        "ms, no loss, no underruns\n");
    std::vector<double> means;
    std::vector<double> early_means;
    std::uint32_t underruns = 0;
    int runs_with_underruns = 0;
    double worst = 0;
    for (int i = 0; i < runs; ++i) {
        // Phases are spread evenly over one 10 ms tick at interval midpoints; 10 runs give 0.5,
        // 1.5, ... 9.5 ms.
        const double phase_ms = 10.0 * (i + 0.5) / runs;
        const DelayRun run = MeasureDelayOnce(phase_ms);
        // A run with no matched burst ends the measurement, and 1 becomes the program's exit
        // status.
        if (run.delays.empty()) {
            std::printf("  run %2d: no burst arrived\n", i + 1);
            return 1;
        }
        std::printf(
            "  run %2d (receiver %.1f ms later): mean %.1f, median %.1f, max %.1f ms over %zu "
            "bursts; first 2 s mean %.1f ms; %u underruns, %u packets lost; frames shed %u, "
            "stretched %u\n",
            i + 1, phase_ms, 1000 * Mean(run.delays), 1000 * Median(run.delays),
            1000 * Max(run.delays), run.delays.size(), 1000 * Mean(run.early_delays),
            run.playout.underruns, run.lost, run.playout.shed, run.playout.stretched);
        means.push_back(Mean(run.delays));
        early_means.push_back(Mean(run.early_delays));
        worst = std::max(worst, Max(run.delays));
        underruns += run.playout.underruns;
        if (run.playout.underruns != 0) ++runs_with_underruns;
    }
    // getloadavg's result is not checked here; on failure the printed load stays 0.
    double load[1] = {0};
    getloadavg(load, 1);
    // means and early_means cannot be empty here. runs is at least 1 from main, and every run
    // either returned above or pushed one value into each.
    std::printf(
        "  over %d runs: per-run mean %.1f-%.1f ms (median %.1f), first 2 s %.1f-%.1f ms, worst "
        "burst %.1f ms; %u underruns in %d runs (load average %.1f)\n",
        runs, 1000 * *std::min_element(means.begin(), means.end()),
        1000 * *std::max_element(means.begin(), means.end()), 1000 * Median(means),
        1000 * *std::min_element(early_means.begin(), early_means.end()),
        1000 * *std::max_element(early_means.begin(), early_means.end()), 1000 * worst, underruns,
        runs_with_underruns, load[0]);
    return 0;
}

}  // namespace
}  // namespace voicekit::bench

int main(int argc, char** argv) {
    using namespace voicekit::bench;
    // "delay [runs]": only the capture-to-playout delay.
    const bool only_delay = argc > 1 && std::strcmp(argv[1], "delay") == 0;
    // A non-numeric or non-positive run count becomes 1; without "delay", 10 runs are used.
    const int delay_runs = only_delay && argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    std::printf("voice kit benchmark: each codec's own packets, loopback RTP, paced devices\n\n");

    struct Codec {
        const char* name;
        double target_percent;
    };
    // Each target is a percentage of one core per full-duplex channel.
    const Codec codecs[] = {{"PCMU", 1.0}, {"G729", 3.0}, {"G723", 5.0}, {"iLBC", 5.0}};
    if (only_delay) return MeasureDelay(delay_runs);

    // 1. CPU: both ends of every call run in this process, so a call is two
    // full-duplex channels.
    const double idle = CpuSecondsFor(0, 3.0);
    const int cpu_calls = 16;
    std::printf("CPU per full-duplex channel (%d calls = %d channels, idle kits %.3f%%):\n",
                cpu_calls, 2 * cpu_calls, 100.0 * idle);
    for (const Codec& codec : codecs) {
        const double loaded = CpuSecondsFor(cpu_calls, 5.0, codec.name);
        // Subtracts the idle kits' share, then divides by the 2 * cpu_calls channels. Loaded 0.05
        // and idle 0.01 with 16 calls give 0.04 / 32 = 0.125% of a core.
        const double per_channel = (loaded - idle) / (2.0 * cpu_calls);
        std::printf("  %-4s %.3f%% of one core   target < %.0f%%\n", codec.name,
                    100.0 * per_channel, codec.target_percent);
    }

    // 2. Capacity per codec.
    std::printf("Simultaneous channels per kit instance without underruns:\n");
    for (const Codec& codec : codecs) {
        const int best = MostCalls(codec.name);
        std::printf("  %-4s %d   target >= 32\n", codec.name, best);
    }
    double load[1] = {0};
    // The load line is printed only when getloadavg fills the one requested sample.
    if (getloadavg(load, 1) == 1) {
        std::printf(
            "(machine load average %.1f on %u cores while measuring: an underrun that\n"
            " strikes every channel at once is one late wake-up of a device thread)\n",
            load[0], std::thread::hardware_concurrency());
    }

    // The delay measurement's status is the program's exit status.
    return MeasureDelay(delay_runs);
}
