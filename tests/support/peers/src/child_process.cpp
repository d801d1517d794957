#include "peers/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "peers/temp_dir.h"

namespace peers {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(5);

}  // namespace

ChildProcess::~ChildProcess() {
    Stop();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(other.m_pid), m_status(other.m_status), m_log(std::move(other.m_log)) {
    other.m_pid = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Stop();
        m_pid = other.m_pid;
        m_status = other.m_status;
        m_log = std::move(other.m_log);
        other.m_pid = -1;
    }
    return *this;
}

void ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::filesystem::path& log_file,
                         const std::filesystem::path& work_dir) {
    if (m_pid > 0) throw std::logic_error("child already running");
    if (argv.empty()) throw std::invalid_argument("empty command");
    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are allowed in a threaded parent.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::string log = log_file.string();
    std::string dir = work_dir.string();
    pid_t parent = getpid();

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(126);
        int in = open("/dev/null", O_RDONLY);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (in < 0 || out < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    setpgid(pid, pid);  // also from here, so the group exists before any kill
    m_pid = pid;
    m_status = -1;
    m_log = log_file;
}

bool ChildProcess::Reap(bool block) {
    if (m_pid <= 0) return true;
    int st = 0;
    pid_t r = waitpid(m_pid, &st, block ? 0 : WNOHANG);
    if (r == m_pid) {
        m_status = st;
        return true;
    }
    return r < 0;  // not our child any more
}

bool ChildProcess::Running() {
    if (m_pid <= 0) return false;
    if (Reap(false)) {
        kill(-m_pid, SIGKILL);  // helpers the program left in its group
        m_pid = -1;
        return false;
    }
    return true;
}

bool ChildProcess::WaitUntil(const std::function<bool()>& ready,
                             std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (ready()) return true;
        if (!Running() || Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

int ChildProcess::Stop(std::chrono::milliseconds grace) {
    if (m_pid <= 0) return -1;
    // Only the main process is asked: it stops its own workers, and a worker
    // signalled twice (by us and by its parent) can hang in its shutdown.
    kill(m_pid, SIGTERM);
    auto deadline = Clock::now() + grace;
    bool gone = false;
    while (!(gone = Reap(false)) && Clock::now() < deadline) std::this_thread::sleep_for(kPoll);
    // The group is killed in any case: forked workers may outlive the main
    // process by a moment, or hang on a second shutdown signal.
    kill(-m_pid, SIGKILL);
    if (!gone) Reap(true);
    m_pid = -1;
    return m_status;
}

std::string ChildProcess::Log() const {
    return m_log.empty() ? std::string() : ReadFile(m_log);
}

}  // namespace peers
