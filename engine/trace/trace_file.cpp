#include "trace/trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/whole_write.h"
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
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_end = 0;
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
    m_fd = fd;
    m_cipher = std::move(cipher);
}

void TraceFile::Write(const char* text, std::size_t length) {
    if (m_fd < 0 || !m_cipher) return;
    std::uint8_t block[kFileLineBytes];
    const std::size_t bytes = FileBlock(text, length, block);
    m_cipher->EncryptBuffer(block, block, bytes, sizeof block);
    const iovec line{block, bytes};
    // Every later line would decipher out of step after a cut one: stop here.
    if (base::AppendWhole(m_fd, m_end, &line, 1) == base::Appended::kCut) Close();
}

}  // namespace telvane::trace
