#include "settings/settings_config.h"

#include <sys/stat.h>

#include <wx/confbase.h>
#include <wx/fileconf.h>
#include <wx/filename.h>

#include "paths/private_directory.h"
#include "paths/xdg_dirs.h"
#include "settings/settings_file.h"

namespace {

bool g_config_ready = false;

// The user file as configured and the file it stands for (the same unless
// it is a symbolic link); saves may have been left beside either.
std::string g_user_file;
std::string g_written_file;

// The settings hold the remembered login: only the user may read them.
constexpr int kSettingsFileUmask = 0077;

// A save copies the mode of the file it replaces: a file that came with
// group or world access is made private before each save, so that neither
// the new file nor its temporary copy is readable by others.
class spPrivateFileConfig : public wxFileConfig {
  public:
    using wxFileConfig::wxFileConfig;

    bool Flush(bool current_only = false) override {
        MakeFilePrivate(g_written_file);
        return wxFileConfig::Flush(current_only);
    }
};

}  // namespace

std::mutex& SettingsLock() {
    static std::mutex lock;
    return lock;
}

bool IsSettingsConfigReady() {
    std::lock_guard<std::mutex> guard(SettingsLock());
    return g_config_ready;
}

spSettingsFiles DefaultSettingsFiles(const wxString& app_name) {
    const std::string config_home = XdgBaseDirectory("XDG_CONFIG_HOME", ".config");
    // Without any home folder the file lands under the working directory.
    const wxString user_base =
        config_home.empty() ? wxString(".") : wxString::FromUTF8(config_home);
    const wxString file_name = app_name + ".conf";
    spSettingsFiles files;
    files.user_file = wxFileName(user_base + "/" + app_name, file_name).GetFullPath();
    files.global_file = wxFileName("/etc/xdg/" + app_name, file_name).GetFullPath();
    return files;
}

bool CreateSettingsConfig(const wxString& app_name, const wxString& vendor_name) {
    return CreateSettingsConfig(app_name, vendor_name, DefaultSettingsFiles(app_name));
}

bool CreateSettingsConfig(const wxString& app_name, const wxString& vendor_name,
                          const spSettingsFiles& files) {
    std::lock_guard<std::mutex> guard(SettingsLock());
    if (g_config_ready) {
        return true;
    }
    // Each save writes a temporary file beside the user file and renames it
    // over; a folder (or anything else) there refuses the rename and every
    // save would leave its temporary file behind.
    struct stat info {};
    if (::stat(files.user_file.utf8_string().c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return false;
    }
    const std::string folder = wxFileName(files.user_file).GetPath().utf8_string();
    CreatePrivateDirectories(folder);
    MakeFolderPrivate(folder);
    g_user_file = files.user_file.utf8_string();
    g_written_file = FollowLinks(g_user_file);
    auto* config = new spPrivateFileConfig(app_name, vendor_name,
                                           wxString::FromUTF8(g_written_file), files.global_file,
                                           wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
    config->SetUmask(kSettingsFileUmask);
    config->SetExpandEnvVars(false);
    config->SetRecordDefaults(false);
    wxConfigBase::DontCreateOnDemand();
    delete wxConfigBase::Set(config);
    g_config_ready = true;
    return true;
}

int RemoveLeftoverSettingsSaves() {
    std::lock_guard<std::mutex> guard(SettingsLock());
    if (!g_config_ready) return 0;
    int removed = RemoveLeftoverSaves(g_user_file);
    if (g_written_file != g_user_file) removed += RemoveLeftoverSaves(g_written_file);
    return removed;
}

void DestroySettingsConfig() {
    std::lock_guard<std::mutex> guard(SettingsLock());
    g_config_ready = false;
    delete wxConfigBase::Set(nullptr);
}
