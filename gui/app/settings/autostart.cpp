#include "settings/autostart.h"

#include <sys/stat.h>
#include <unistd.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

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
    // file beside it, which then takes the entry's name.
    std::string temporary = path.utf8_string() + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    bool written = fchmod(fd, 0600) == 0;
    for (std::size_t done = 0; written && done < entry.size();) {
        const ssize_t n = write(fd, entry.data() + done, entry.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    written = close(fd) == 0 && written;
    if (written && rename(temporary.c_str(), path.utf8_string().c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
}

bool RemoveAutoStartEntry(const wxString& app_name) {
    const wxString path = AutoStartEntryPath(app_name);
    if (path.empty()) return false;
    return !wxFileExists(path) || wxRemoveFile(path);
}
