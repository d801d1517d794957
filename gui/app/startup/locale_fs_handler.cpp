#include "startup/locale_fs_handler.h"

#include "trace/trace_log.h"

bool spLocaleFileSystemHandler::CanOpen(const wxString& location) {
    return GetProtocol(location) == "locale";
}

wxFSFile* spLocaleFileSystemHandler::OpenFile(wxFileSystem&, const wxString& location) {
    wxString path = location;
    path.Replace("locale:", "");
    const int slash = path.Find('/', true);
    const wxString folder = slash == wxNOT_FOUND ? wxString() : path.Left(slash);
    const wxString name = slash == wxNOT_FOUND ? path : path.Mid(slash + 1);
    const wxString candidate =
        (folder.empty() ? wxString() : folder + "/") + m_language_code + "/" + name;

    wxFileSystem files;
    if (wxFSFile* file = files.OpenFile(candidate)) {
        trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                    "spLocaleFileSystemHandler::OpenFile('%s') redirected to '%s'",
                    location.utf8_str().data(), candidate.utf8_str().data());
        return file;
    }
    return files.OpenFile(path);
}
