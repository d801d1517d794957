#pragma once
// The real engine library in a host process of its own (the driver), fed
// its script line by line through a named pipe while the test watches what
// it prints (results and events, stdout and stderr together).

#include <chrono>
#include <string>
#include <vector>

#include "peers/child_process.h"
#include "peers/temp_dir.h"

class EngineProcess {
  public:
    // `wrapper`: a command the driver runs under (e.g. one that changes
    // what the process sees), empty for none.
    explicit EngineProcess(const std::vector<std::string>& wrapper = {});
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // One or more script lines (each ended here with a newline).
    void Send(const std::string& lines);
    // Until the output holds `text` at least `times` times.
    bool WaitFor(const std::string& text, int times = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
    int Count(const std::string& text) const;
    std::string Output() const { return m_process.Log(); }
    // Terminate, end of the script, and the driver's exit.
    void Finish();

  private:
    peers::TempDir m_dir;
    peers::ChildProcess m_process;
    int m_script = -1;
};
