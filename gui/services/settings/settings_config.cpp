#include "settings/settings_config.h"

#include <sys/stat.h>

#include <wx/confbase.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/mstream.h>

#include <utility>
#include <vector>

#include "paths/locked_save.h"
#include "paths/private_directory.h"
#include "paths/xdg_dirs.h"
#include "settings/settings_file.h"
#include "settings/settings_text.h"

namespace {

bool g_config_ready = false;

// The file the user file stands for (itself unless it is a symbolic link),
// where the saves go.
std::string g_written_file;

// Failed saves not yet handed to the listener (the first alone while there
// is none), and the listener.
std::vector<spSettingsSaveFailure> g_failures;
std::function<void(const spSettingsSaveFailure&)> g_failure_listener;

// The settings hold the remembered login: only the user may read them.
constexpr int kSettingsFileUmask = 0077;

// Saves through a copy of the program's own (paths/locked_save.h)
// rather than the toolkit's temporary file, whose name any file of the user
// may have, so that what a save cut short leaves can be told from the
// user's files. A save of the text the last save wrote (or the read found)
// writes nothing, as the toolkit's does when nothing changed.
class spPrivateFileConfig : public wxFileConfig {
  public:
    using wxFileConfig::wxFileConfig;

    // What the file holds now, as the last save or the read left it.
    void NoteSavedText() { m_saved = Text(); }

    bool Flush(bool /*current_only*/ = false) override {
        MakeFilePrivate(g_written_file);
        std::string text = Text();
        if (text == m_saved) return true;
        const spSaveProblem problem = SaveFileContents(g_written_file, text);
        if (problem.failed()) {
            if (g_failure_listener || g_failures.empty())
                g_failures.push_back({g_written_file, problem.step, problem.reason});
            return false;
        }
        m_saved = std::move(text);
        return true;
    }

  private:
    // Every line as the toolkit would write it, in UTF-8, whatever the
    // encoding each line was read in.
    std::string Text() {
        wxMemoryOutputStream stream;
        Save(stream, wxConvUTF8);
        std::string text(stream.GetLength(), '\0');
        stream.CopyTo(text.data(), text.size());
        return text;
    }

    std::string m_saved;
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
    // Each save writes a copy beside the user file and renames it over; a
    // folder (or anything else) there refuses the rename: every save would
    // fail.
    struct stat info {};
    if (::stat(files.user_file.utf8_string().c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return false;
    }
    const std::string folder = wxFileName(files.user_file).GetPath().utf8_string();
    CreatePrivateDirectories(folder);
    MakeFolderPrivate(folder);
    g_written_file = FollowLinks(files.user_file.utf8_string());
    auto* config = new spPrivateFileConfig(
        app_name, vendor_name, wxString::FromUTF8(g_written_file), files.global_file,
        wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE, spSettingsTextConv());
    config->SetUmask(kSettingsFileUmask);
    config->SetExpandEnvVars(false);
    config->SetRecordDefaults(false);
    config->NoteSavedText();
    wxConfigBase::DontCreateOnDemand();
    delete wxConfigBase::Set(config);
    g_config_ready = true;
    return true;
}

int RemoveLeftoverSettingsSaves() {
    std::lock_guard<std::mutex> guard(SettingsLock());
    if (!g_config_ready) return 0;
    return RemoveLeftoverSaves(g_written_file);
}

void SetSettingsSaveFailureListener(std::function<void(const spSettingsSaveFailure&)> listener) {
    {
        std::lock_guard<std::mutex> guard(SettingsLock());
        g_failure_listener = std::move(listener);
    }
    DeliverSettingsSaveFailure();
}

void DeliverSettingsSaveFailure() {
    std::function<void(const spSettingsSaveFailure&)> listener;
    std::vector<spSettingsSaveFailure> failures;
    {
        std::lock_guard<std::mutex> guard(SettingsLock());
        if (g_failures.empty() || !g_failure_listener) return;
        listener = g_failure_listener;
        failures.swap(g_failures);
    }
    for (const spSettingsSaveFailure& failure : failures) listener(failure);
}

void DestroySettingsConfig() {
    std::lock_guard<std::mutex> guard(SettingsLock());
    g_config_ready = false;
    g_failures.clear();
    g_failure_listener = nullptr;
    delete wxConfigBase::Set(nullptr);
}
