#pragma once
// linphonec on loopback as a headless far end registered at a proxy: it
// answers calls by itself, plays a tone into them and records what it
// hears, and takes its menu commands on its standard input. A user agent
// apart from baresip, for what baresip does not do (an INVITE that replaces
// a dialog). Stop it before the Kamailio it registers with (declare it
// after).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "peers/child_process.h"
#include "peers/temp_dir.h"

namespace peers {

struct LinphonecOptions {
    std::string ip = "127.0.0.1";
    std::string user = "1003";
    std::string password{};
    std::string registrar{};  // "ip:port"
    std::string realm{};      // the registrar's digest realm
    double tone_hz = 1000;
};

class Linphonec {
  public:
    // Starts and waits for the registration; throws with the log when that
    // fails in `timeout`.
    explicit Linphonec(LinphonecOptions options,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~Linphonec();
    Linphonec(const Linphonec&) = delete;
    Linphonec& operator=(const Linphonec&) = delete;

    // One menu command ("calls", "terminate all" ...).
    void Command(const std::string& line);
    // Whether its debug log holds `text` (within `timeout`).
    bool WaitLog(const std::string& text, std::chrono::milliseconds timeout);
    std::string Log() const;
    // What it heard in its calls.
    std::filesystem::path recording() const { return m_dir / "heard.wav"; }

  private:
    LinphonecOptions m_options;
    TempDir m_dir;
    ChildProcess m_process;
    int m_commands = -1;  // the write end of its standard input
};

}  // namespace peers
