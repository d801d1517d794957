#pragma once
// A private directory under $TMPDIR (or /tmp) removed with everything in it
// when the owner goes, unless TELVANE_KEEP_PEER_FILES is set in the
// environment (to read peer logs after a failure).

#include <filesystem>
#include <string>

namespace peers {

class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "peers");
    ~TempDir();
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

  private:
    void Remove();
    std::filesystem::path m_path;
};

// Writes `text` to `file` (created or replaced).
void WriteFile(const std::filesystem::path& file, const std::string& text);

// Whole content of `file`; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

}  // namespace peers
