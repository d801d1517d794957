#pragma once
// Owner of one peer program: starts it in a process group of its own with
// its output in a log file, waits (bounded) for it to be ready, and always
// stops it: SIGTERM to the program, then, once it has gone or the grace time
// has run out, SIGKILL to its whole group.
// The child is also killed if the thread that started it dies (so start
// peers from the test's main thread).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace peers {

class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is the program (looked up in PATH when it has no '/').
    // stdout and stderr go to `log_file`, stdin is /dev/null. Throws when
    // a child is already running or the fork fails.
    void Start(const std::vector<std::string>& argv, const std::filesystem::path& log_file,
               const std::filesystem::path& work_dir = {});

    // Polls `ready` every few milliseconds until it is true (true), the
    // timeout passes or the child exits (false).
    bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout);

    bool Running();
    pid_t pid() const { return m_pid; }
    // The exit status as from waitpid once the child has gone, else -1.
    int status() const { return m_status; }

    // Stops the child and its process group; safe to call when nothing runs.
    // Returns the wait status, or -1 when there was no child.
    int Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

    std::string Log() const;
    const std::filesystem::path& log_file() const { return m_log; }

  private:
    bool Reap(bool block);
    pid_t m_pid = -1;
    int m_status = -1;
    std::filesystem::path m_log;
};

}  // namespace peers
