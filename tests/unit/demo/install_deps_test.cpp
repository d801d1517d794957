// scripts/install-deps.sh run over stand-ins for the package tools and
// systemctl, which record what the script asked of them: which system
// services it leaves enabled on the machine.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "peers/temp_dir.h"

namespace fs = std::filesystem;

namespace {

void WriteScript(const fs::path& file, const std::string& body) {
    std::ofstream(file) << "#!/bin/bash\n" << body;
    chmod(file.c_str(), 0755);
}

std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Case {
    const char* missing;                // packages the machine lacks, space-separated
    std::vector<std::string> disabled;  // units, one systemctl call each
};

class InstallDeps : public ::testing::TestWithParam<Case> {};

TEST_P(InstallDeps, ServicesOfPackagesItInstallsAreLeftDisabled) {
    peers::TempDir dir("install-deps");
    auto bin = dir / "bin";
    auto log = dir / "systemctl.log";
    fs::create_directories(bin);
    // Every package is installed but those named in MISSING.
    WriteScript(bin / "dpkg-query",
                "for p in $MISSING; do [ \"$p\" = \"${!#}\" ] && exit 1; done\n"
                "printf 'install ok installed'\n");
    WriteScript(bin / "apt-get", "exit 0\n");
    WriteScript(bin / "sudo", "exec \"$@\"\n");
    WriteScript(bin / "systemctl", "echo \"$*\" >> '" + log.string() + "'\n");

    std::string command = "MISSING='" + std::string(GetParam().missing) + "' PATH='" +
                          bin.string() + ":" + std::getenv("PATH") + "' bash '" +
                          INSTALL_DEPS_SCRIPT + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Where systemd runs, the service is stopped as well.
    std::string verb = fs::exists("/run/systemd/system") ? "disable --now " : "disable ";
    std::string expected;
    for (const auto& units : GetParam().disabled) expected += verb + units + "\n";
    EXPECT_EQ(Read(log), expected);
}

// Whether or not systemd runs, the enablement links the packages' installs
// make are taken back. A package the user had before is not touched.
INSTANTIATE_TEST_SUITE_P(
    Packages, InstallDeps,
    ::testing::Values(Case{"kamailio", {"kamailio.service"}},
                      Case{"avahi-daemon sox", {"avahi-daemon.service avahi-daemon.socket"}},
                      Case{"kamailio avahi-daemon",
                           {"kamailio.service", "avahi-daemon.service avahi-daemon.socket"}},
                      Case{"sox", {}}));

}  // namespace
