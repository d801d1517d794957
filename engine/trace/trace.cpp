#include "trace/trace.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace telvane::trace {

Trace& Trace::Get() {
    static Trace instance;
    return instance;
}

unsigned Trace::Route(std::uint32_t level) const {
    unsigned targets = 0;
    if (m_viewer_attached.load(std::memory_order_relaxed)) {
        std::uint32_t viewer_mask;
        {
            std::lock_guard guard(m_log_lock);
            viewer_mask = m_viewer.mask();
        }
        if (LinePasses(level, viewer_mask)) targets |= kTargetViewer;
    }
    if (m_file_open.load(std::memory_order_relaxed) &&
        LinePasses(level, m_file_mask.load(std::memory_order_relaxed))) {
        targets |= kTargetFile;
    }
    return targets;
}

int Trace::FormatLogLine(int object_id, std::uint32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatLogLineV(object_id, level, format, args);
    va_end(args);
    return 0;
}

int Trace::FormatLogLineV(int object_id, std::uint32_t level, const char* format, va_list args) {
    const unsigned targets = Route(level);
    if (!targets) return 0;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t utc_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    char line[kLineBufferBytes];
    const std::string prefix = LinePrefix(utc_ms, level, object_id);
    std::memcpy(line, prefix.c_str(), prefix.size() + 1);
    // Longer lines are cut at the buffer's end.
    std::vsnprintf(line + prefix.size(), sizeof line - prefix.size(), format, args);
    WriteLogLine(targets, line, std::strlen(line) + 1);
    return 0;
}

void Trace::WriteLogLine(unsigned targets, const char* text, std::size_t length) {
    std::lock_guard guard(m_log_lock);
    if (targets & kTargetViewer) m_viewer.Write(text, length);
    if (targets & kTargetFile) m_file.Write(text, length);
}

void Trace::StreamWrite(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '\r') continue;
        if (c != '\n') {
            std::lock_guard guard(m_log_lock);
            if (m_stream_line.size() < 1023) m_stream_line.push_back(c);
            continue;
        }
        std::string line;
        {
            std::lock_guard guard(m_log_lock);
            line.swap(m_stream_line);
        }
        if (const unsigned targets = Route(VRX_TRACE_ESSENTIAL))
            WriteLogLine(targets, line.c_str(), line.size() + 1);
    }
}

void Trace::ReopenFile(bool enabled, const std::string& path) {
    std::lock_guard guard(m_log_lock);
    m_file.Reopen(enabled, path);
    m_file_open.store(m_file.open(), std::memory_order_relaxed);
}

bool Trace::AttachViewer() {
    std::lock_guard guard(m_log_lock);
    const bool attached = m_viewer.attached() || m_viewer.Attach();
    m_viewer_attached.store(attached, std::memory_order_relaxed);
    return attached;
}

void Trace::DetachViewer() {
    std::lock_guard guard(m_log_lock);
    m_viewer.Detach();
    m_viewer_attached.store(false, std::memory_order_relaxed);
}

}  // namespace telvane::trace
