/*
 * Runs the test driver as a child process that reads script lines from a named pipe and writes its
 * output to a file. Tests write commands with Send and poll the output with WaitFor and Count. The
 * constructor returns only once the driver has opened the pipe. Finish sends terminate, closes the
 * pipe and stops the process; the destructor closes and stops whatever is left.
 */
#include "engine_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "peers/wait.h"

EngineProcess::EngineProcess(const std::vector<std::string>& wrapper) : m_dir("engine") {
    // A driver that died must fail the test, not kill it on the next write.
    signal(SIGPIPE, SIG_IGN);
    const std::string script = (m_dir / "script").string();
    if (mkfifo(script.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    std::vector<std::string> argv = wrapper;
    argv.insert(argv.end(), {TELVANE_DRIVER, TELVANE_LIBRARY, script});
    m_process.Start(argv, m_dir / "output");
    // Opening for writing succeeds once the driver has the pipe open.
    peers::WaitUntil(
        [&] {
            // A non-blocking write open of a FIFO fails until a reader has it open, so this
            // retries every 10 ms for up to 10 s and stops early if the driver exits.
            m_script = open(script.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return m_script >= 0 || !m_process.Running();
        },
        std::chrono::seconds(10), std::chrono::milliseconds(10));
    if (m_script < 0) throw std::runtime_error("driver did not start:\n" + m_process.Log());
    // Clearing O_NONBLOCK makes later writes block instead of failing while the pipe is full.
    fcntl(m_script, F_SETFL, 0);
}

EngineProcess::~EngineProcess() {
    if (m_script >= 0) close(m_script);
    m_process.Stop();
}

void EngineProcess::Send(const std::string& lines) {
    const std::string text = lines + "\n";
    if (m_script < 0 ||
        write(m_script, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("driver gone:\n" + m_process.Log());
    }
}

bool EngineProcess::WaitFor(const std::string& text, int times, std::chrono::milliseconds timeout) {
    return peers::WaitUntil([&] { return Count(text) >= times; }, timeout,
                            std::chrono::milliseconds(20));
}

int EngineProcess::Count(const std::string& text) const {
    const std::string output = Output();
    int count = 0;
    for (std::size_t at = output.find(text); at != std::string::npos;
         at = output.find(text, at + 1)) {
        ++count;
    }
    return count;
}

void EngineProcess::Finish() {
    // A second Finish does nothing once the pipe is closed.
    if (m_script < 0) return;
    Send("terminate");
    // Closing the write end gives the driver end-of-file after terminate.
    close(m_script);
    m_script = -1;
    m_process.WaitUntil([] { return false; }, std::chrono::seconds(10));
    m_process.Stop();
}
