/*
 * Gathers facts about the host for identification and the trace. These are an instance id from the
 * first Ethernet adapter with a nonzero hardware address, a shared object's version taken from its
 * file name, and one trace line for each object loaded in the process.
 */
#include "host/host_facts.h"

#include <ifaddrs.h>
#include <link.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "trace/trace.h"

namespace telvane {

std::string InstanceIdFromAdapters() {
    ifaddrs* list = nullptr;
    // Falls back to twelve f digits when the adapter list cannot be read, just as when no adapter
    // qualifies.
    if (getifaddrs(&list) != 0) return "ffffffffffff";
    std::string id;
    // The loop stops at the first adapter that yields an id.
    for (ifaddrs* entry = list; entry && id.empty(); entry = entry->ifa_next) {
        // Only AF_PACKET entries carry the link-layer address.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_hatype != ARPHRD_ETHER) continue;
        bool all_zero = true;
        for (int i = 0; i < link->sll_halen; ++i) all_zero = all_zero && link->sll_addr[i] == 0;
        if (all_zero) continue;
        char hex[3];
        for (int i = 0; i < link->sll_halen && i < 32; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", link->sll_addr[i]);
            id += hex;
        }
    }
    freeifaddrs(list);
    return id.empty() ? "ffffffffffff" : id;
}

std::string ModuleVersionText(const std::string& path) {
    const std::size_t so = path.rfind(".so.");
    if (so == std::string::npos) return "none";
    std::vector<unsigned> parts;
    const char* cursor = path.c_str() + so + 4;
    // At most four numeric parts; a part not followed by a dot ends the version.
    while (*cursor && parts.size() < 4) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(cursor, &end, 10);
        if (end == cursor) break;
        parts.push_back(static_cast<unsigned>(value));
        if (*end != '.') break;
        cursor = end + 1;
    }
    while (parts.size() > 1 && parts.back() == 0) parts.pop_back();
    if (parts.empty()) return "none";
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) text += '.';
        text += std::to_string(parts[i]);
    }
    return text;
}

void LogLoadedModules() {
    // Listing and resolving every module costs: only when someone reads it.
    if (!trace::Trace::Get().Route(VRX_TRACE_ESSENTIAL)) return;
    struct Module {
        std::uintptr_t address;
        std::string path;
    };
    std::vector<Module> modules;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* found = static_cast<std::vector<Module>*>(data);
            // Returning nonzero stops dl_iterate_phdr, which caps the list at 200 objects.
            if (found->size() >= 200) return 1;
            std::string path = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : "";
            // The main program comes with an empty name, so its path is read from /proc/self/exe.
            // readlink does not terminate the text, hence the explicit length.
            if (path.empty()) {
                char self[PATH_MAX];
                const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
                if (length > 0) path.assign(self, static_cast<std::size_t>(length));
            }
            found->push_back({static_cast<std::uintptr_t>(info->dlpi_addr), path});
            return 0;
        },
        &modules);
    for (const Module& module : modules) {
        char resolved[PATH_MAX];
        // The resolved path is used only for the version, so a symlink yields the real file's
        // numbers, while the log shows the path as loaded.
        const std::string real = realpath(module.path.c_str(), resolved) ? resolved : module.path;
        TV_LOG(0, VRX_TRACE_ESSENTIAL, "Module loaded at 0x%08" PRIXPTR " is %s version %s",
               module.address, module.path.c_str(), ModuleVersionText(real).c_str());
    }
}

}  // namespace telvane
