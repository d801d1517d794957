#include "trace/trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "blowfish.h"
#include "build_settings.h"
#include "trace/trace_line.h"

namespace telvane::trace {

TraceFile::TraceFile() = default;
TraceFile::~TraceFile() {
    Close();
}

void TraceFile::Close() {
    m_cipher.reset();
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

void TraceFile::Reopen(bool enabled, const std::string& path) {
    Close();
    if (!enabled || path.empty()) return;
    auto cipher = std::make_unique<spBlowfish>();
    const auto* key = reinterpret_cast<const std::uint8_t*>(build_settings::kTraceKey);
    if (!cipher->SetKey(key, sizeof build_settings::kTraceKey - 1)) return;
    // The trace may carry account numbers: owner-only from the start.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    m_file = fdopen(fd, "wb");
    if (!m_file) {
        ::close(fd);
        return;
    }
    m_cipher = std::move(cipher);
}

void TraceFile::Write(const char* text, std::size_t length) {
    if (!m_file || !m_cipher) return;
    std::uint8_t block[kFileLineBytes];
    const std::size_t bytes = FileBlock(text, length, block);
    m_cipher->EncryptBuffer(block, block, bytes, sizeof block);
    std::fwrite(block, 1, bytes, m_file);
    std::fflush(m_file);
}

}  // namespace telvane::trace
