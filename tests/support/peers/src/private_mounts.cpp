/*
 * Gives the process a private mount namespace once, and makes a folder read-only for the life of a
 * ReadOnlyFolder. As root this is a read-only bind mount inside that namespace. Otherwise the
 * folder's permission bits drop to 0500 and are restored afterwards.
 */
#include "peers/private_mounts.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace peers {

std::string EnterPrivateMounts() {
    static const std::string reason = []() -> std::string {
        if (geteuid() != 0) return "a mount namespace needs root";
        if (unshare(CLONE_NEWNS) != 0)
            return std::string("cannot create a mount namespace: ") + std::strerror(errno);
        // Before any mount: nothing mounted here may reach the machine's tree.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("cannot make the mounts private: ") + std::strerror(errno);
        return {};
    }();
    return reason;
}

ReadOnlyFolder::ReadOnlyFolder(const std::filesystem::path& folder) : m_folder(folder) {
    // Root ignores permission bits, so only other users take the chmod path.
    if (geteuid() != 0) {
        m_mode_before = std::filesystem::status(folder).permissions();
        std::filesystem::permissions(folder, std::filesystem::perms(0500));
        return;
    }
    const std::string reason = EnterPrivateMounts();
    if (!reason.empty()) throw std::runtime_error(reason);
    // The folder is bound onto itself first because only a bind mount can then be remounted
    // read-only by itself.
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        throw std::runtime_error(std::string("cannot bind the folder: ") + std::strerror(errno));
    m_mounted = true;
    if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        throw std::runtime_error(std::string("cannot make the folder read-only: ") +
                                 std::strerror(errno));
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (m_mounted)
        umount2(m_folder.c_str(), MNT_DETACH);
    else
        std::filesystem::permissions(m_folder, m_mode_before);
}

}  // namespace peers
