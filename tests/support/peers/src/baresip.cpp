#include "peers/baresip.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "peers/net.h"
#include "peers/template.h"
#include "peers/wav.h"

namespace peers {
namespace {

using Clock = std::chrono::steady_clock;

std::string JsonEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out;
}

int ConnectTcp(const std::string& ip, uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &sa.sin_addr);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

}  // namespace

std::string JsonField(const std::string& json, const std::string& name) {
    auto key = json.find("\"" + name + "\":");
    if (key == std::string::npos) return {};
    auto pos = key + name.size() + 3;
    while (pos < json.size() && json[pos] == ' ') ++pos;
    if (pos >= json.size() || json[pos] != '"') {
        auto end = json.find_first_of(",}", pos);
        return json.substr(pos, end == std::string::npos ? end : end - pos);
    }
    std::string out;
    for (++pos; pos < json.size() && json[pos] != '"'; ++pos) {
        char c = json[pos];
        if (c == '\\' && pos + 1 < json.size()) {
            c = json[++pos];
            if (c == 'n')
                c = '\n';
            else if (c == 't')
                c = '\t';
        }
        out += c;
    }
    return out;
}

Baresip::Baresip(BaresipOptions options, std::chrono::milliseconds timeout)
    : m_options(std::move(options)), m_dir("baresip") {
    RequireSafeWord(m_options.user, "user name");
    if (!m_options.password.empty()) RequireSafeWord(m_options.password, "password");
    if (m_options.answer_mode != "auto" && m_options.answer_mode != "manual" &&
        m_options.answer_mode != "early")
        throw std::invalid_argument("answer mode must be auto, manual or early");
    std::filesystem::create_directories(recordings_dir());
    if (m_options.audio_in.empty()) {
        m_options.audio_in = m_dir / "tone.wav";
        WriteToneWav(m_options.audio_in, m_options.tone_hz, m_options.audio_seconds);
    }
    // Ports chosen here can be taken by someone else before baresip binds
    // them; then others are chosen.
    for (int attempt = 1;; ++attempt) {
        std::string log = StartOnce(timeout);
        if (log.empty()) return;
        if (attempt >= 3 || log.find("in use") == std::string::npos)
            throw std::runtime_error("baresip did not start:\n" + log);
    }
}

std::string Baresip::StartOnce(std::chrono::milliseconds timeout) {
    // SIP port + 1 is baresip's TLS listener: keep both free.
    m_sip_port = FreePortBlock(2, m_options.ip);
    m_ctrl_port = !m_options.control       ? 0
                  : m_options.control_port ? m_options.control_port
                                           : FreeTcpPort(m_options.ip);
    const std::string control_listen =
        m_options.control ? "ctrl_tcp_listen\t\t" + m_options.ip + ":" + std::to_string(m_ctrl_port)
                          : "";
    uint16_t rtp = FreePortBlock(20, m_options.ip);
    auto audio = m_options.audio_in;
    WriteFromTemplate("baresip.config.in",
                      {{"IP", m_options.ip},
                       {"SIP_PORT", std::to_string(m_sip_port)},
                       {"RTP_FIRST", std::to_string(rtp)},
                       {"RTP_LAST", std::to_string(rtp + 19)},
                       {"AUDIO_IN", std::filesystem::absolute(audio).string()},
                       {"SINK", "sink" + std::to_string(m_sip_port)},
                       {"RECORDINGS", recordings_dir().string()},
                       {"RECORDING_MODULE", m_options.record ? "module\t\t\tsndfile.so" : ""},
                       {"CONTROL_LISTEN", control_listen},
                       {"CONTROL_MODULE", m_options.control ? "module_app\t\tctrl_tcp.so" : ""}},
                      m_dir / "config");
    std::string aor = m_options.registrar.empty() ? m_options.ip + ":" + std::to_string(m_sip_port)
                                                  : m_options.registrar;
    std::string account = "<sip:" + m_options.user + "@" + aor + ">";
    if (!m_options.password.empty()) account += ";auth_pass=" + m_options.password;
    account += ";answermode=" + m_options.answer_mode + ";audio_codecs=" + m_options.codecs;
    account += m_options.registrar.empty() ? ";regint=0" : ";regint=600";
    WriteFile(m_dir / "accounts", account + "\n");

    auto log_file = m_dir / "baresip.log";
    std::filesystem::remove(log_file);
    m_process.Start({"baresip", "-f", m_dir.path().string()}, log_file, m_dir.path());
    // baresip carries on without its control socket when another process
    // took the port since it was picked; connecting then would hand our
    // commands to that process. Its modules are loaded once it is ready.
    bool ready = m_process.WaitUntil(
        [&] { return m_process.Log().find("baresip is ready.") != std::string::npos; }, timeout);
    if (!m_options.control) {
        // Without the control socket, baresip's own log line tells of the
        // registration.
        if (ready && !m_options.registrar.empty()) {
            ready = m_process.WaitUntil(
                [&] {
                    std::string log = m_process.Log();
                    return log.find(" 200 OK (") != std::string::npos &&
                           log.find("binding]") != std::string::npos;
                },
                timeout);
        }
    } else {
        if (ready && m_process.Log().find("ctrl_tcp: failed") != std::string::npos) ready = false;
        ready = ready &&
                m_process.WaitUntil(
                    [&] { return (m_ctrl = ConnectTcp(m_options.ip, m_ctrl_port)) >= 0; }, timeout);
        // The registration may finish before the control connection exists,
        // so its event can be missed: ask for the registration state instead.
        if (ready && !m_options.registrar.empty()) {
            ready = m_process.WaitUntil(
                [&] { return Command("reginfo").data.find("[32mOK") != std::string::npos; },
                timeout);
        }
    }
    if (ready) return {};
    std::string log = m_process.Log();
    Stop();
    return log.empty() ? "no output" : log;
}

Baresip::~Baresip() {
    Stop();
}

void Baresip::Stop() {
    if (m_ctrl >= 0) close(m_ctrl);
    m_ctrl = -1;
    m_process.Stop();
}

std::string Baresip::contact_uri() const {
    return "sip:" + m_options.user + "@" + m_options.ip + ":" + std::to_string(m_sip_port);
}

void Baresip::SendNetstring(const std::string& text) {
    std::string frame = std::to_string(text.size()) + ":" + text + ",";
    if (send(m_ctrl, frame.data(), frame.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(frame.size()))
        throw std::runtime_error("baresip control socket closed");
}

std::optional<std::string> Baresip::ReadMessage(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto colon = m_buffer.find(':');
        if (colon != std::string::npos) {
            size_t len = std::stoul(m_buffer.substr(0, colon));
            if (m_buffer.size() >= colon + 1 + len + 1) {
                std::string msg = m_buffer.substr(colon + 1, len);
                m_buffer.erase(0, colon + 1 + len + 1);
                return msg;
            }
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || m_ctrl < 0) return std::nullopt;
        pollfd p{m_ctrl, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        char buf[8192];
        ssize_t n = recv(m_ctrl, buf, sizeof buf, 0);
        if (n <= 0) return std::nullopt;
        m_buffer.append(buf, static_cast<size_t>(n));
    }
}

BaresipReply Baresip::Command(const std::string& command, const std::string& params,
                              std::chrono::milliseconds timeout) {
    std::string token = "t" + std::to_string(++m_token);
    SendNetstring("{\"command\":\"" + JsonEscape(command) + "\",\"params\":\"" +
                  JsonEscape(params) + "\",\"token\":\"" + token + "\"}");
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        auto msg = ReadMessage(left);
        if (!msg) throw std::runtime_error("baresip did not answer command " + command);
        if (JsonField(*msg, "event") == "true") {
            m_events.push_back(*msg);
            continue;
        }
        if (JsonField(*msg, "token") != token) continue;
        return {JsonField(*msg, "ok") == "true", JsonField(*msg, "data")};
    }
}

std::optional<std::string> Baresip::WaitEvent(const std::string& type,
                                              std::chrono::milliseconds timeout) {
    auto match = [&](const std::string& e) { return JsonField(e, "type") == type; };
    auto it = std::find_if(m_events.begin(), m_events.end(), match);
    if (it != m_events.end()) {
        std::string e = *it;
        m_events.erase(it);
        return e;
    }
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        auto msg = ReadMessage(left);
        if (!msg) return std::nullopt;
        if (JsonField(*msg, "event") != "true") continue;
        if (match(*msg)) return msg;
        m_events.push_back(*msg);
    }
}

std::vector<std::filesystem::path> Baresip::Recordings() const {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(recordings_dir(), ec))
        if (e.path().extension() == ".wav") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<WavData> Baresip::Received() const {
    std::optional<WavData> received;
    for (const auto& file : Recordings()) {
        if (file.string().find("-dec.wav") != std::string::npos) received = ReadWav(file);
    }
    return received;
}

}  // namespace peers
