#pragma once
// Mounts a test makes for itself: the test process enters a mount namespace
// of its own (once, root only) with every mount made private first, so that
// nothing it mounts reaches the machine's tree. Its children share it.

#include <filesystem>
#include <string>

namespace peers {

// Enters the namespace on the first call; why it cannot be had, empty when
// the process is in it.
std::string EnterPrivateMounts();

// A folder that takes no writes while the object lives: mode 0500 for a
// user, and for root, whom no mode stops, a read-only bind mount of the
// folder over itself in the private mount namespace.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const std::filesystem::path& folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
    std::filesystem::perms m_mode_before{};
};

}  // namespace peers
