#include "temp_home.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/init.h>

#include "brand/global_settings.h"

namespace {

// The toolkit's string conversions and XML reader want it initialised.
class WxBaseEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { m_init = std::make_unique<wxInitializer>(); }
    void TearDown() override { m_init.reset(); }

  private:
    std::unique_ptr<wxInitializer> m_init;
};

const auto* const g_wx_env = ::testing::AddGlobalTestEnvironment(new WxBaseEnvironment);

const char* const kHomeVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};

}  // namespace

TempHome::TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "settings-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
    for (std::size_t i = 0; i < std::size(kHomeVariables); ++i) {
        const char* value = std::getenv(kHomeVariables[i]);
        m_saved_env[i] = {value != nullptr ? kHomeVariables[i] : nullptr, value ? value : ""};
    }
    setenv("HOME", m_path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_path + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_path + "/data").c_str(), 1);
    setenv("XDG_STATE_HOME", (m_path + "/state").c_str(), 1);
}

TempHome::~TempHome() {
    DestroyGlobalSettings();
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
    for (std::size_t i = 0; i < std::size(kHomeVariables); ++i) {
        if (m_saved_env[i].first != nullptr) {
            setenv(kHomeVariables[i], m_saved_env[i].second.c_str(), 1);
        } else {
            unsetenv(kHomeVariables[i]);
        }
    }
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

void TempHome::LoadBrand(std::initializer_list<std::pair<const char*, const char*>> values) const {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resource>\n";
    for (const auto& [name, value] : values) {
        xml += std::string("<object class=\"wxString\" name=\"") + name + "\"><![CDATA[" + value +
               "]]></object>\n";
    }
    xml += "</resource>\n";
    const wxString file = m_path + "/Settings.xrc";
    WriteFile(file, xml);
    if (!GetGlobalSettings()->Load(file)) {
        throw std::runtime_error("brand file did not load");
    }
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
