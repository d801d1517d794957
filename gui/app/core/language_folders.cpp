/*
 * Redirects file lookups to per-language copies. CandidateOf inserts the language code as a folder
 * before the file name. LanguageCopyOf looks for that file on disk, and the "locale:" handler
 * tries it through wxFileSystem before the common path. UseLanguageFolders keeps one handler
 * registered and stores the code that LanguageFolderCode returns.
 */
#include "core/language_folders.h"

#include <wx/filename.h>

#include "trace/trace_log.h"

namespace {

wxString g_language_code;
spLocaleFileSystemHandler* g_handler = nullptr;

wxString CandidateOf(const wxString& path, const wxString& code) {
    // Example: "resource/splash.png" with "es" gives "resource/es/splash.png"; a path without a
    // slash gives "es/splash.png".
    const int slash = path.Find('/', true);
    const wxString folder = slash == wxNOT_FOUND ? wxString() : path.Left(slash + 1);
    const wxString name = slash == wxNOT_FOUND ? path : path.Mid(slash + 1);
    return folder + code + "/" + name;
}

}  // namespace

wxString LanguageCopyOf(const wxString& path, const wxString& code) {
    if (code.empty()) return path;
    const wxString candidate = CandidateOf(path, code);
    return wxFileName::FileExists(candidate) ? candidate : path;
}

void UseLanguageFolders(const wxString& code) {
    // RemoveHandler returns the handler that was registered, and it is deleted here, so only one
    // locale handler stays in the chain.
    if (g_handler != nullptr) delete wxFileSystem::RemoveHandler(g_handler);
    g_language_code = code;
    g_handler = new spLocaleFileSystemHandler(code);
    wxFileSystem::AddHandler(g_handler);
}

const wxString& LanguageFolderCode() {
    return g_language_code;
}

bool spLocaleFileSystemHandler::CanOpen(const wxString& location) {
    return GetProtocol(location) == "locale";
}

wxFSFile* spLocaleFileSystemHandler::OpenFile(wxFileSystem&, const wxString& location) {
    wxString path = location;
    path.Replace("locale:", "");
    wxFileSystem files;
    if (!m_language_code.empty()) {
        const wxString candidate = CandidateOf(path, m_language_code);
        if (wxFSFile* file = files.OpenFile(candidate)) {
            trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                        "spLocaleFileSystemHandler::OpenFile('%s') redirected to '%s'",
                        location.utf8_str().data(), candidate.utf8_str().data());
            return file;
        }
    }
    return files.OpenFile(path);
}
