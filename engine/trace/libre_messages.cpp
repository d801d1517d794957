#include "trace/libre_messages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "base/libre.h"
// Not part of re.h; it asks for the names its own printing macros use.
#define DEBUG_MODULE "telvane"
#define DEBUG_LEVEL 0
#include <re_dbg.h>

#include "trace/trace.h"

namespace telvane::trace {
namespace {

constexpr int kLinesPerSecond = 20;
constexpr int kBurstLines = 50;

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Never destroyed: libre may still report while the process exits.
LineBudget& Budget() {
    static LineBudget* const budget = new LineBudget(kLinesPerSecond, kBurstLines);
    return *budget;
}

void OnLibreMessage(int level, const char* text, size_t length, void*) {
    TracePeerText(std::string(dbg_level_str(level)) + ": " + std::string(text, length));
}

}  // namespace

void TracePeerText(std::string_view text) {
    std::uint64_t held_back = 0;
    if (!Budget().Take(SteadyMs(), held_back)) return;
    if (held_back > 0) {
        TV_LOG(0, VRX_TRACE_DETAIL, "libre: %llu messages not traced",
               static_cast<unsigned long long>(held_back));
    }
    TV_LOG(0, VRX_TRACE_DETAIL, "libre: %s", EscapedText(text).c_str());
}

std::string EscapedText(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        }
    }
    return out;
}

LineBudget::LineBudget(int lines_per_second, int burst)
    : m_lines_per_second(lines_per_second), m_burst(burst), m_tokens(burst) {}

bool LineBudget::Take(std::int64_t now_ms, std::uint64_t& held_back) {
    std::lock_guard guard(m_mutex);
    if (m_last_ms >= 0 && now_ms > m_last_ms) {
        m_tokens = std::min<double>(m_burst,
                                    m_tokens + (now_ms - m_last_ms) * m_lines_per_second / 1000.0);
    }
    if (now_ms > m_last_ms) m_last_ms = now_ms;
    if (m_tokens < 1) {
        ++m_held_back;
        return false;
    }
    m_tokens -= 1;
    held_back = m_held_back;
    m_held_back = 0;
    return true;
}

void RouteLibreMessages() {
    dbg_handler_set(&OnLibreMessage, nullptr);
}

void UnrouteLibreMessages() {
    dbg_handler_set(nullptr, nullptr);
}

}  // namespace telvane::trace
