#pragma once
// baresip on loopback as a headless far end: plays a WAV file into calls,
// records both directions (sndfile), answers automatically or as scripted
// over its TCP control socket (netstring-framed JSON), and places calls.
// Stop baresip before the Kamailio it registers with (declare it after).

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "peers/child_process.h"
#include "peers/temp_dir.h"
#include "peers/wav.h"

namespace peers {

struct BaresipOptions {
    std::string ip = "127.0.0.1";
    std::string user = "1002";
    std::string password{};
    // "ip:port" of the registrar; empty: no registration, the account is
    // baresip's own address.
    std::string registrar{};
    // "auto", "manual", or "early": 180, then 183 with its description
    // (its stream stays silent until answered), then wait like "manual".
    std::string answer_mode = "auto";
    std::string codecs = "PCMU";
    // Audio sent into calls: this file (8 kHz mono 16-bit WAV), or when
    // empty a generated tone of `tone_hz` lasting `audio_seconds`.
    std::filesystem::path audio_in{};
    double tone_hz = 1000;
    double audio_seconds = 120;
    // Records both directions of each call (sndfile) into recordings_dir().
    bool record = true;
    // The control socket (ctrl_tcp), unauthenticated: anyone on the machine
    // who reaches it drives the far end. Off, the far end only answers, and
    // Command and the events are unavailable.
    bool control = true;
    // TCP port of the control socket; 0: a free one is picked.
    uint16_t control_port = 0;
};

struct BaresipReply {
    bool ok = false;
    std::string data;
};

class Baresip {
  public:
    // Starts, connects the control socket and, with a registrar, waits for
    // the registration; throws with the log when that fails in `timeout`.
    explicit Baresip(BaresipOptions options,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~Baresip();
    Baresip(const Baresip&) = delete;
    Baresip& operator=(const Baresip&) = delete;

    uint16_t sip_port() const { return m_sip_port; }
    // baresip's own contact, "sip:user@ip:port".
    std::string contact_uri() const;
    const BaresipOptions& options() const { return m_options; }

    // One menu command ("dial", "accept", "hangup", "listcalls" ...).
    BaresipReply Command(const std::string& command, const std::string& params = "",
                         std::chrono::milliseconds timeout = std::chrono::seconds(3));
    void Dial(const std::string& uri) { Command("dial", uri); }
    void Accept() { Command("accept"); }
    // Ends the current call; an incoming call not yet answered is rejected
    // with 486 Busy Here.
    void Hangup() { Command("hangup"); }

    // The JSON text of the next event of `type` (e.g. "CALL_INCOMING",
    // "CALL_ESTABLISHED", "CALL_CLOSED", "REGISTER_OK"); events of other
    // types that arrive meanwhile are kept for later calls.
    std::optional<std::string> WaitEvent(const std::string& type,
                                         std::chrono::milliseconds timeout);

    // WAV files sndfile wrote so far (one per direction and call).
    std::vector<std::filesystem::path> Recordings() const;
    std::filesystem::path recordings_dir() const { return m_dir / "recordings"; }
    // What baresip received in its last call (the decoded recording);
    // nullopt before a call has been recorded.
    std::optional<WavData> Received() const;

    void Stop();
    std::string Log() const { return m_process.Log(); }
    bool Running() { return m_process.Running(); }
    pid_t pid() const { return m_process.pid(); }

  private:
    // Empty when started, else the log of the failed start.
    std::string StartOnce(std::chrono::milliseconds timeout);
    void SendNetstring(const std::string& text);
    // Next complete message, or nullopt on timeout.
    std::optional<std::string> ReadMessage(std::chrono::milliseconds timeout);

    BaresipOptions m_options;
    TempDir m_dir;
    ChildProcess m_process;
    uint16_t m_sip_port = 0;
    uint16_t m_ctrl_port = 0;
    int m_ctrl = -1;
    std::string m_buffer;
    std::deque<std::string> m_events;
    unsigned m_token = 0;
};

// Value of a top-level string field in a flat JSON object ("" when absent).
std::string JsonField(const std::string& json, const std::string& name);

}  // namespace peers
