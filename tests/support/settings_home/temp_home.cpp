#include "temp_home.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/init.h>

namespace {

// wxStandardPaths and the string conversions want an initialised toolkit.
class WxBaseEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { m_init = std::make_unique<wxInitializer>(); }
    void TearDown() override { m_init.reset(); }

  private:
    std::unique_ptr<wxInitializer> m_init;
};

const auto* const g_wx_env = ::testing::AddGlobalTestEnvironment(new WxBaseEnvironment);

std::string GetEnvText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void RestoreEnv(const char* name, const std::string& value) {
    if (value.empty()) {
        unsetenv(name);
    } else {
        setenv(name, value.c_str(), 1);
    }
}

}  // namespace

TempHome::TempHome() : m_old_home(GetEnvText("HOME")), m_old_xdg(GetEnvText("XDG_CONFIG_HOME")) {
    std::string pattern = (std::filesystem::temp_directory_path() / "settings-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
    setenv("HOME", m_path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_path + "/config").c_str(), 1);
}

TempHome::~TempHome() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
    RestoreEnv("HOME", m_old_home);
    RestoreEnv("XDG_CONFIG_HOME", m_old_xdg);
}

spSettingsFiles TempHome::Files() const {
    spSettingsFiles files = DefaultSettingsFiles("Test Phone");
    files.global_file = m_path + "/etc-xdg/Test Phone/Test Phone.conf";
    return files;
}

void TempHome::WriteFile(const wxString& file, const std::string& content) const {
    const std::filesystem::path target(file.utf8_string());
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target) << content;
}

std::string ReadWholeFile(const wxString& file) {
    std::ifstream in(file.utf8_string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int FileMode(const wxString& path) {
    struct stat info {};
    if (stat(path.utf8_string().c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<int>(info.st_mode & 07777);
}
