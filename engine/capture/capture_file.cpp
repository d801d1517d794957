/*
 * Opens capture files and makes a relative capture path absolute, as PacketCapture's Start records
 * it.
 */
#include "capture/capture_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include "base/own_file.h"

namespace telvane::capture {

int OpenCaptureFile(const std::string& path) {
    return base::OpenOwnFile(path, O_WRONLY);
}

std::string FullPath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof folder)) return {};
    std::string full = folder;
    // This keeps the root from doubling its slash: "/" plus "a" gives "/a".
    if (full.back() != '/') full += '/';
    return full + path;
}

}  // namespace telvane::capture
