/*
 * Checks the engine's packet capture against what actually crossed the loopback interface. The
 * capture file is switched on by a config parameter or through a datagram control socket. The
 * tests read the engine's file and an independent dumpcap recording through tshark into Frame
 * records and compare them. The fixture decides per test, by test name, whether to turn on the
 * tunnel and whether to start dumpcap before the engine, and it resets both parameters after the
 * engine's TearDown. Further tests cover the file's mode and format, what Terminate keeps out of
 * the file, and the control socket's answers to query, stop and start.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_control.h"
#include "engine_call_fixture.h"
#include "peers/child_process.h"
#include "peers/net.h"
#include "peers/sip_probe.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs a shell command and returns everything it wrote to standard output, or an empty string if
// the pipe cannot be opened.
std::string Output(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[8192];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    pclose(pipe);
    return output;
}

// One UDP frame as tshark decodes it.
struct Frame {
    double time = 0;
    std::string source;       // "ip:port"
    std::string destination;  // "ip:port"
    std::string ethernet_source;
    std::string checksum_status;  // of the IPv4 header: "1" is good
    std::string protocol;
    std::string payload;  // hexadecimal
    // Orders only by endpoints and payload, so sorting and set_difference match the same datagram
    // in two captures even when times and decoded fields differ. Identical datagrams that repeat
    // count as separate entries.
    bool operator<(const Frame& other) const {
        return std::tie(source, destination, payload) <
               std::tie(other.source, other.destination, other.payload);
    }
};

// Peers take random ports, and tshark decodes a port it has in its own table
// (a game, a memcache) as that protocol before it looks for SIP; so the SIP
// ports are named.
std::vector<Frame> ReadFrames(const fs::path& file, const std::vector<int>& sip_ports = {}) {
    // One -d option per port: ports 5060 and 5070 give " -d udp.port==5060,sip -d
    // udp.port==5070,sip".
    std::string decode_as;
    for (const int port : sip_ports) decode_as += " -d udp.port==" + std::to_string(port) + ",sip";
    // Nine tab-separated fields per UDP frame. Checksum checking is turned on so that
    // ip.checksum.status is filled in, and tshark's error output is discarded.
    const std::string text =
        Output("tshark -r '" + file.string() + "'" + decode_as +
               " -o ip.check_checksum:TRUE --enable-heuristic rtp_udp -Y udp -T fields "
               "-E separator=/t -e frame.time_epoch -e ip.src -e udp.srcport -e ip.dst "
               "-e udp.dstport -e eth.src -e ip.checksum.status -e _ws.col.Protocol "
               "-e udp.payload 2>/dev/null");
    std::vector<Frame> frames;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos;
             start = tab + 1) {
            f.push_back(line.substr(start, tab - start));
        }
        f.push_back(line.substr(start));
        // Lines without exactly nine fields are skipped. An empty field still counts, since the
        // split keeps the text between adjacent tabs.
        if (f.size() != 9) continue;
        // Address and port are joined as ip:port so they compare equal to the engine_sip strings
        // the tests build.
        frames.push_back({std::atof(f[0].c_str()), f[1] + ":" + f[2], f[3] + ":" + f[4], f[5], f[6],
                          f[7], f[8]});
    }
    return frames;
}

// The audio port of the first SDP in the engine's own INVITE.
int OfferedAudioPort(const std::vector<Frame>& frames, const std::string& engine_sip) {
    for (const Frame& frame : frames) {
        if (frame.source != engine_sip) continue;
        std::string text;
        // The payload arrives as hex, two digits per byte, and is turned back into the datagram's
        // text.
        for (std::size_t i = 0; i + 1 < frame.payload.size(); i += 2) {
            text += static_cast<char>(std::stoi(frame.payload.substr(i, 2), nullptr, 16));
        }
        // Only datagrams that begin with an INVITE request line are searched. The first one
        // holding an audio line wins, and 0 means none did.
        if (text.rfind("INVITE ", 0) != 0) continue;
        const std::size_t media = text.find("m=audio ");
        // Reads the number after the 8 characters of "m=audio ": "m=audio 40000 RTP/AVP 0" gives
        // 40000.
        if (media != std::string::npos) return std::atoi(text.c_str() + media + 8);
    }
    return 0;
}

// A datagram socket with an address of its own, to be answered on.
std::optional<std::string> AskControl(const std::string& socket_path, const std::string& request) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un own{};
    own.sun_family = AF_UNIX;
    // Binding with only the family's size makes Linux autobind an abstract address, which gives
    // the control side an address to send its answer to.
    bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof(sa_family_t));
    // Waits at most 3 s for the answer. A failed send or a timeout yields no answer at all, while
    // an empty reply yields an empty string.
    timeval timeout{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    std::optional<std::string> answer;
    if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&address),
               sizeof address) >= 0) {
        char text[4096];
        const ssize_t length = recv(fd, text, sizeof text, 0);
        if (length >= 0) answer.emplace(text, static_cast<std::size_t>(length));
    }
    close(fd);
    return answer;
}

class CaptureCallTest : public EngineCallTest {
  protected:
    void BeforeInit() override {
        // The runtime directory is owner-only and becomes XDG_RUNTIME_DIR before the engine
        // starts, so the control socket is created where ControlPath looks.
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test name picks the set-up. Tunnel tests capture from the start with the tunnel on,
        // RealCall tests also record the loopback wire, and all other tests start with no capture.
        if (name.find("Tunnel") != std::string::npos) {
            SetFlag(VRX_PARAM_TUNNEL, true);
            SetText(VRX_PARAM_CAPTURE_FILE, engine_file.string());
        }
        if (name.find("RealCall") == std::string::npos) return;
        // The loopback wire as the system sees it, for comparison.
        wire.Start({"dumpcap", "-q", "-i", "lo", "-f", "udp", "-w", wire_file.string()},
                   dir.path() / "dumpcap.log");
        // The engine's capture is switched on only after dumpcap reports that it is capturing, so
        // the wire recording is already running when the engine's starts.
        ASSERT_TRUE(wire.WaitUntil(
            [&] { return wire.Log().find("Capturing on") != std::string::npos; }, 10s))
            << wire.Log();
        SetText(VRX_PARAM_CAPTURE_FILE, engine_file.string());
    }
    // The parameters are reset after the engine's TearDown, so the next test inherits neither the
    // tunnel nor a capture file.
    void TearDown() override {
        EngineCallTest::TearDown();
        SetFlag(VRX_PARAM_TUNNEL, false);
        SetText(VRX_PARAM_CAPTURE_FILE, "");
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    // A flag is passed as a single byte, 1 or 0.
    static void SetFlag(int id, bool on) {
        const unsigned char flag = on ? 1 : 0;
        Engine::Get().SetConfig(id, &flag, 1);
    }
    static void SetText(int id, const std::string& text) {
        Engine::Get().SetConfig(id, text.data(), static_cast<int>(text.size()));
    }
    // The socket name carries this process's id, inside the runtime directory set in BeforeInit.
    std::string ControlPath() const {
        return (runtime / ("telvane-capture-" + std::to_string(getpid()) + ".sock")).string();
    }

    fs::path runtime = dir.path() / "runtime";
    fs::path engine_file = dir.path() / "engine.cap";
    fs::path wire_file = dir.path() / "wire.pcap";
    peers::ChildProcess wire;
};

TEST_F(CaptureCallTest, RealCallIsCapturedAsItWentOverTheWire) {
    peers::Kamailio proxy(Accounts());
    peers::Baresip far(FarEnd(proxy, "auto"));
    const int id = Dial(proxy, "1002");
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 10s)) << far.Log();
    // Lets RTP flow for a while so the capture holds media.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 5s));
    const int engine_port = Engine::Get().transports().at(0).port;
    const std::string engine_sip = "127.0.0.1:" + std::to_string(engine_port);
    const std::vector<int> sip_ports = {engine_port, proxy.port()};
    // Terminate ends the capture once the engine has sent its last datagram.
    Engine::Get().Terminate();
    // The pause gives dumpcap time to record the last datagrams before it is stopped.
    std::this_thread::sleep_for(300ms);
    wire.Stop();

    struct stat facts {};
    ASSERT_EQ(stat(engine_file.c_str(), &facts), 0);
    // The capture file must be readable and writable by its owner only.
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    // capinfos must report the file's type as Sun snoop.
    EXPECT_NE(Output("capinfos -t '" + engine_file.string() + "'").find("Sun snoop"),
              std::string::npos);

    const std::vector<Frame> captured = ReadFrames(engine_file, sip_ports);
    ASSERT_FALSE(captured.empty());
    std::set<std::string> protocols;
    double last_time = 0;
    for (const Frame& frame : captured) {
        protocols.insert(frame.protocol);
        // Each frame's IPv4 header checksum must verify, and the frames must be in time order.
        EXPECT_EQ(frame.checksum_status, "1") << frame.source << " " << frame.protocol;
        EXPECT_GE(frame.time, last_time);
        last_time = frame.time;
        if (frame.source == engine_sip) {
            // Frames the engine sent must carry this fixed Ethernet source address.
            EXPECT_EQ(frame.ethernet_source, "00:00:7f:00:00:01");
        }
    }
    EXPECT_TRUE(protocols.count("SIP"));
    EXPECT_TRUE(protocols.count("SIP/SDP"));
    EXPECT_TRUE(protocols.count("RTP"));

    // Every datagram to or from the engine's SIP and media ports, as the
    // wire carried it, and nothing else.
    const int audio = OfferedAudioPort(captured, engine_sip);
    ASSERT_GT(audio, 0);
    // The engine's addresses are its SIP port, the audio port from its own offer, and the port
    // above that, which RTP convention uses for RTCP.
    const std::set<std::string> ours = {engine_sip, "127.0.0.1:" + std::to_string(audio),
                                        "127.0.0.1:" + std::to_string(audio + 1)};
    std::vector<Frame> on_wire;
    // Only wire frames to or from one of the engine's three addresses take part in the comparison.
    for (const Frame& frame : ReadFrames(wire_file, sip_ports)) {
        if (ours.count(frame.source) || ours.count(frame.destination)) on_wire.push_back(frame);
    }
    std::vector<Frame> in_file = captured;
    // set_difference needs both sides sorted by Frame's ordering.
    std::sort(on_wire.begin(), on_wire.end());
    std::sort(in_file.begin(), in_file.end());
    std::vector<Frame> missing;
    std::set_difference(on_wire.begin(), on_wire.end(), in_file.begin(), in_file.end(),
                        std::back_inserter(missing));
    std::vector<Frame> extra;
    std::set_difference(in_file.begin(), in_file.end(), on_wire.begin(), on_wire.end(),
                        std::back_inserter(extra));
    // The far end may still send once the engine has stopped reading: such
    // datagrams reached the socket, never the engine.
    EXPECT_LE(missing.size(), 4u);
    // Each frame missing from the file must be addressed to the engine and must be no earlier than
    // the last frame the engine sent to its source.
    for (const Frame& late : missing) {
        double last_sent = 0;
        for (const Frame& frame : in_file) {
            if (frame.destination == late.source) last_sent = std::max(last_sent, frame.time);
        }
        EXPECT_TRUE(ours.count(late.destination) && late.time >= last_sent)
            << "not captured: " << late.protocol << " from " << late.source << " to "
            << late.destination;
    }
    // Anything in the engine's file that never appeared on the wire fails the test.
    EXPECT_TRUE(extra.empty()) << extra.size() << " never on the wire";
}

// Through the tunnel a SIP datagram leaves as one frame to the local
// endpoint: its first six bytes name the real destination, the rest is the
// scrambled datagram. The capture holds the frame whole, as it went.
TEST_F(CaptureCallTest, TunnelledDatagramIsRecordedAsTheFrameThatWent) {
    // A free port with nothing listening; only the captured frame is examined.
    const std::uint16_t proxy_port = peers::FreeUdpPort();
    FixedProxy proxy{"127.0.0.1", proxy_port};
    int id = 0;
    ASSERT_GT(Engine::Get().Register(&id, &FixedProxyCallback, &proxy, "1001", "secret1", 60,
                                     nullptr, nullptr, nullptr, nullptr, 0),
              0);
    const std::string engine_sip =
        "127.0.0.1:" + std::to_string(Engine::Get().transports().at(0).port);
    std::vector<Frame> frames;
    // Polls the capture file for up to 3 s until a first frame appears.
    peers::WaitUntil(
        [&] {
            frames = ReadFrames(engine_file);
            return !frames.empty();
        },
        3s);
    ASSERT_FALSE(frames.empty());
    const Frame& frame = frames.front();
    EXPECT_EQ(frame.source, engine_sip);
    // Through the tunnel the frame goes to the tunnel endpoint, not to the proxy.
    EXPECT_NE(frame.destination, "127.0.0.1:" + std::to_string(proxy_port));
    char header[16];
    // The frame must start with twelve hex digits, the six bytes that name the real destination
    // address and the proxy's port.
    std::snprintf(header, sizeof header, "7f000001%04x", proxy_port);
    EXPECT_EQ(frame.payload.substr(0, 12), header);
    // The payload must be longer than the six-byte header plus 100 bytes, so a whole datagram
    // follows the header.
    EXPECT_GT(frame.payload.size() / 2, 6u + 100u);
}

// Terminate stops the capture before it ends anything: the REGISTER that
// removes the binding goes out, but not into the file.
TEST_F(CaptureCallTest, TerminationTrafficStaysOutOfTheCapture) {
    // This test's name selects no capture in BeforeInit, so it switches the capture on itself.
    SetText(VRX_PARAM_CAPTURE_FILE, engine_file.string());
    peers::SipProbe registrar;
    FixedProxy proxy{"127.0.0.1", registrar.port()};
    int id = 0;
    ASSERT_GT(Engine::Get().Register(&id, &FixedProxyCallback, &proxy, "1001", nullptr, 60, nullptr,
                                     nullptr, nullptr, nullptr, 0),
              0);
    ASSERT_TRUE(registrar.NextRequest(3s, 200));
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_REGISTERED); }, 3s));
    // Counts the request lines in the file's raw bytes, since the SIP text is stored as it was
    // sent.
    auto registers = [&] {
        const std::string bytes = peers::ReadFile(engine_file);
        std::size_t count = 0;
        for (std::size_t at = bytes.find("REGISTER sip:"); at != std::string::npos;
             at = bytes.find("REGISTER sip:", at + 1)) {
            ++count;
        }
        return count;
    };
    EXPECT_EQ(registers(), 1u);
    std::optional<peers::ReceivedSip> removal;
    // The removal REGISTER goes out during Terminate, so it is answered from a second thread
    // started before Terminate.
    std::thread answering([&] { removal = registrar.NextRequest(5s, 200); });
    Engine::Get().Terminate();
    answering.join();
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->msg.method, "REGISTER");
    // The removal went out, yet the file still holds only the first REGISTER.
    EXPECT_EQ(registers(), 1u);
}

TEST_F(CaptureCallTest, ParameterAndControlStartAndStopTheCapture) {
    const fs::path file = dir.path() / "control.cap";
    const std::string control = ControlPath();
    struct stat facts {};
    // The control socket exists from the engine's start and is owner-only.
    ASSERT_EQ(stat(control.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);

    // An empty path while nothing runs changes nothing.
    SetText(VRX_PARAM_CAPTURE_FILE, "");
    // query answers with the running capture's path, or an empty string when none runs.
    EXPECT_EQ(AskControl(control, "query"), "");

    // The same path again: the file starts over with its header.
    SetText(VRX_PARAM_CAPTURE_FILE, file.string());
    peers::SipProbe probe;
    const int port = Engine::Get().transports().at(0).port;
    // An OPTIONS sent to the engine gives the capture something to record beyond its header.
    ASSERT_TRUE(probe.Send({.method = "OPTIONS", .uri = "sip:probe@127.0.0.1"}, "127.0.0.1",
                           static_cast<std::uint16_t>(port)));
    EXPECT_GT(fs::file_size(file), 16u);
    SetText(VRX_PARAM_CAPTURE_FILE, file.string());
    // Setting the same path again restarts the file, leaving only the 16-byte header.
    EXPECT_EQ(fs::file_size(file), 16u);
    EXPECT_EQ(AskControl(control, "query"), file.string());

    EXPECT_EQ(AskControl(control, "stop"), "");
    EXPECT_EQ(AskControl(control, "query"), "");
    const fs::path other = dir.path() / "other.cap";
    // start answers with the path it now captures to. A relative path is refused, and the running
    // capture goes on.
    EXPECT_EQ(AskControl(control, "start " + other.string()), other.string());
    EXPECT_EQ(AskControl(control, "start other.cap"), "refused");
    EXPECT_EQ(AskControl(control, "query"), other.string());

    Engine::Get().Terminate();
    // Terminate removes the control socket.
    EXPECT_FALSE(fs::exists(control));
}

}  // namespace
}  // namespace telvane
