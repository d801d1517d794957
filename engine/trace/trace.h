#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "trace/trace_file.h"
#include "trace/trace_line.h"
#include "trace/trace_viewer.h"

namespace telvane::trace {

// The engine trace: routes each line to the viewer and the file by their
// masks, formats it with the time prefix and writes it under the log lock.
class Trace {
  public:
    static Trace& Get();

    // Targets that take a line of this level argument; reads the masks
    // without a lock.
    unsigned Route(std::uint32_t level) const;

    // A prefixed line; formats nothing when no target takes it. Returns 0.
    int FormatLogLine(int object_id, std::uint32_t level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    int FormatLogLineV(int object_id, std::uint32_t level, const char* format, va_list args);

    // Writes text (length counts its zero byte) to the given targets.
    void WriteLogLine(unsigned targets, const char* text, std::size_t length);

    // The engine's text stream: whole lines go out without a prefix to the
    // targets that take VRX_TRACE_ESSENTIAL; CR is dropped, lines are cut at 1023 bytes.
    void StreamWrite(const char* text, std::size_t length);

    void SetFileMask(std::uint32_t mask) { m_file_mask.store(mask, std::memory_order_relaxed); }
    std::uint32_t file_mask() const { return m_file_mask.load(std::memory_order_relaxed); }

    void ReopenFile(bool enabled, const std::string& path);
    bool AttachViewer();
    void DetachViewer();

  private:
    Trace() = default;

    mutable std::mutex m_log_lock;
    std::atomic<std::uint32_t> m_file_mask{0};
    std::atomic<bool> m_file_open{false};
    std::atomic<bool> m_viewer_attached{false};
    TraceViewer m_viewer;
    TraceFile m_file;
    std::string m_stream_line;
};

}  // namespace telvane::trace

// Shorthand for the engine's code.
#define TV_LOG(id, level, ...) \
    ::telvane::trace::Trace::Get().FormatLogLine((id), (level), __VA_ARGS__)
