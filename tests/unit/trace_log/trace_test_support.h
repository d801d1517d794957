#pragma once

#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with its content.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The folder's path with a trailing slash.
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

std::vector<std::string> FileNames(const std::string& folder);
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Deciphers a trace file block by block with the build's trace key.
std::string DecipherTraceFile(const std::string& path);
