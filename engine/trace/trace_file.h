#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

class spBlowfish;

namespace telvane::trace {

// The enciphered trace file: whole 8-byte Blowfish blocks, no header; each
// line deciphers to its text, blanks and CR LF.
class TraceFile {
  public:
    TraceFile();
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Closes the current file; when enabled, keys a new cipher and opens
    // `path` for writing from its start. Caller holds the log lock.
    void Reopen(bool enabled, const std::string& path);
    bool open() const { return m_fd >= 0; }
    // Appends the line as whole blocks, or nothing when the file cannot take
    // all of them: a line cut short would shift every later block.
    void Write(const char* text, std::size_t length);

  private:
    void Close();

    int m_fd = -1;
    off_t m_end = 0;
    std::unique_ptr<spBlowfish> m_cipher;
};

}  // namespace telvane::trace
