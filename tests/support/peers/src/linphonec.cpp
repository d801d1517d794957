/*
 * Runs a linphonec command-line SIP phone as a test peer. The constructor fills its config from a
 * template with fresh ports and the account, starts it behind a shell that reads its standard
 * input from a named pipe, and waits until it has registered. Each Command is one line written
 * into that pipe, so commands only reach linphonec once the constructor has opened it. Audio comes
 * from a generated tone file and goes to a recording file. WaitLog and Log search the debug log
 * together with the process output.
 */
#include "peers/linphonec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "peers/net.h"
#include "peers/template.h"
#include "peers/wait.h"
#include "peers/wav.h"

namespace peers {

Linphonec::Linphonec(LinphonecOptions options, std::chrono::milliseconds timeout)
    : m_options(std::move(options)), m_dir("linphonec") {
    RequireSafeWord(m_options.user, "user name");
    RequireSafeWord(m_options.password, "password");
    RequireSafeWord(m_options.realm, "realm");
    const std::uint16_t sip = FreeUdpPort(m_options.ip);
    // The block has 40 ports: the first 20 carry audio RTP and the next 20 video, so a base of
    // 20000 gives audio 20000–20019 and video 20020–20039.
    const std::uint16_t rtp = FreePortBlock(40, m_options.ip);
    WriteFromTemplate("linphonec.rc.in",
                      {{"IP", m_options.ip},
                       {"SIP_PORT", std::to_string(sip)},
                       {"RTP_FIRST", std::to_string(rtp)},
                       {"RTP_LAST", std::to_string(rtp + 19)},
                       {"VIDEO_FIRST", std::to_string(rtp + 20)},
                       {"VIDEO_LAST", std::to_string(rtp + 39)},
                       {"REGISTRAR", m_options.registrar},
                       {"AOR", m_options.user + "@" + m_options.registrar},
                       {"USER", m_options.user},
                       {"PASSWORD", m_options.password},
                       {"REALM", m_options.realm}},
                      m_dir / "rc");
    WriteToneWav(m_dir / "tone.wav", m_options.tone_hz, 120);
    std::filesystem::create_directories(m_dir / "home/.local/share/linphone");
    // Its commands come through a named pipe that this side keeps open.
    const std::filesystem::path pipe = m_dir / "commands";
    // Opening the FIFO read-write does not block waiting for a reader. The descriptor held here
    // also keeps a writer open, so the shell's reader never sees end of file between commands.
    if (::mkfifo(pipe.c_str(), 0600) != 0 ||
        (m_commands = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC)) < 0) {
        throw std::runtime_error("no command pipe for linphonec");
    }
    m_process.Start(
        {"/bin/sh", "-c",
         "HOME='" + (m_dir / "home").string() + "' exec linphonec -c '" + (m_dir / "rc").string() +
             "' -a -d 6 -l '" + (m_dir / "debug.log").string() + "' < '" + pipe.string() + "'"},
        m_dir / "output.log", m_dir.path());
    // No sound card: files in and out.
    Command("soundcard use files");
    Command("play " + (m_dir / "tone.wav").string());
    Command("record " + recording().string());
    // On failure the log is read before Stop, so the error carries everything linphonec wrote.
    if (!WaitLog("to [LinphoneRegistrationOk]", timeout)) {
        const std::string log = Log();
        m_process.Stop();
        throw std::runtime_error("linphonec did not register:\n" + log);
    }
}

Linphonec::~Linphonec() {
    // Leaving without unregistering keeps the binding at the registrar.
    Command("unregister");
    Command("quit");
    m_process.Stop(std::chrono::milliseconds(2000));
    if (m_commands >= 0) ::close(m_commands);
}

void Linphonec::Command(const std::string& line) {
    const std::string text = line + "\n";
    // Write errors are ignored, and while m_commands is negative the command is dropped.
    if (m_commands >= 0) (void)!::write(m_commands, text.data(), text.size());
}

bool Linphonec::WaitLog(const std::string& text, std::chrono::milliseconds timeout) {
    return WaitUntil([&] { return Log().find(text) != std::string::npos; }, timeout);
}

std::string Linphonec::Log() const {
    std::ifstream in(m_dir / "debug.log");
    std::stringstream text;
    text << in.rdbuf() << m_process.Log();
    return text.str();
}

}  // namespace peers
