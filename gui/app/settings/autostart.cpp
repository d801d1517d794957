#include "settings/autostart.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <string>

#include "paths/locked_save.h"
#include "paths/private_directory.h"
#include "paths/xdg_dirs.h"

namespace {

// A desktop entry's Exec argument in double quotes: the characters the
// entry's quoting reserves get a backslash, a percent sign is doubled (field
// codes), and as the value is itself a string, every backslash is doubled once
// more.
wxString QuoteExecArgument(const wxString& argument) {
    wxString quoted = "\"";
    for (const wxUniChar c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += "\"";
    quoted.Replace("\\", "\\\\");
    return quoted;
}

}  // namespace

wxString MakeAutoStartCommand(const wxString& program_path) {
    // A line end would end the entry's Exec line early.
    if (program_path.empty() || program_path.find_first_of("\r\n") != wxString::npos)
        return wxString();
    return QuoteExecArgument(program_path) + " -auto";
}

wxString AutoStartCommand() {
    return MakeAutoStartCommand(wxStandardPaths::Get().GetExecutablePath());
}

wxString AutoStartEntryPath(const wxString& app_name) {
    const std::string config = XdgBaseDirectory("XDG_CONFIG_HOME", ".config");
    if (config.empty()) return wxString();
    return wxString::FromUTF8(config) + "/autostart/" + app_name + ".desktop";
}

bool WriteAutoStartEntry(const wxString& app_name, const wxString& command) {
    const wxString path = AutoStartEntryPath(app_name);
    if (path.empty() || command.empty()) return false;
    const wxFileName name(path);
    if (!CreatePrivateDirectories(name.GetPath().utf8_string())) return false;
    const std::string entry = ("[Desktop Entry]\nType=Application\nName=" + app_name +
                               "\nExec=" + command + "\nX-GNOME-Autostart-enabled=true\n")
                                  .utf8_string();
    // A reader never sees half an entry: the whole text goes to a private
    // copy beside it, which then takes the entry's name.
    return !SaveFileContents(path.utf8_string(), entry).failed();
}

int RemoveLeftoverAutoStartSaves(const wxString& app_name) {
    const wxString path = AutoStartEntryPath(app_name);
    return path.empty() ? 0 : RemoveLeftoverSaves(path.utf8_string());
}

bool RemoveAutoStartEntry(const wxString& app_name) {
    const wxString path = AutoStartEntryPath(app_name);
    if (path.empty()) return false;
    return !wxFileExists(path) || wxRemoveFile(path);
}
