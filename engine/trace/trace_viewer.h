#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace telvane::trace {

// The shared block an outside trace viewer creates (POSIX shared memory,
// owner-only) and the engine writes lines into.
struct ViewerBlock {
    std::uint32_t read_index;   // advanced by the viewer
    std::uint32_t write_index;  // advanced by the engine
    std::uint32_t mask;         // set by the viewer
    std::uint8_t ring[16384];
};
static_assert(sizeof(ViewerBlock) == 16396);

// Names of the viewer's shared block and notification socket. The base name
// is "telvane-trace-<uid>" unless TELVANE_TRACE_VIEWER names another.
std::string ViewerBaseName();
std::string ViewerSharedMemoryName();  // "/" + base
std::string ViewerSocketPath();        // runtime folder + "/" + base + ".sock"

// The viewer target. Attach looks for the viewer's block; when there is
// none, or it is not the user's own with mode 0600, the target stays off.
class TraceViewer {
  public:
    TraceViewer() = default;
    ~TraceViewer();
    TraceViewer(const TraceViewer&) = delete;
    TraceViewer& operator=(const TraceViewer&) = delete;

    bool Attach();
    void Detach();
    bool attached() const { return m_block != nullptr; }
    std::uint32_t mask() const;

    // Copies the line (with its zero byte) into the ring when it fits and
    // posts the notification either way. Caller holds the log lock.
    void Write(const char* text, std::size_t length);

  private:
    ViewerBlock* m_block = nullptr;
    int m_socket = -1;
    std::string m_socket_path;
};

}  // namespace telvane::trace
