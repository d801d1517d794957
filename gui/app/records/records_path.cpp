#include "records/records_path.h"

#include <filesystem>
#include <set>

#include "paths/folder_name.h"

bool IsSafeAccountName(const wxString& account) {
    return IsPlainFolderName(account);
}

wxString FillRecordsPath(const wxString& format, const wxString& data_directory,
                         const wxString& account) {
    const wxString* values[] = {&data_directory, &account};
    size_t used = 0;
    wxString path;
    for (size_t i = 0; i < format.length(); ++i) {
        if (format[i] == '%' && i + 1 < format.length()) {
            if (format[i + 1] == '%') {
                path += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && used < 2) {
                path += *values[used++];
                ++i;
                continue;
            }
        }
        path += format[i];
    }
    return path;
}

std::vector<std::string> AccountRecordsPaths(const wxString& format,
                                             const wxString& data_directory) {
    namespace fs = std::filesystem;
    std::set<std::string> paths;
    std::error_code error;
    for (fs::directory_iterator it(data_directory.utf8_string(), error), end; !error && it != end;
         it.increment(error)) {
        // A name that is not UTF-8 gives "", which names no account.
        const wxString name = wxString::FromUTF8(it->path().filename().string());
        std::error_code kind_error;
        if (IsSafeAccountName(name) && it->is_directory(kind_error))
            paths.insert(FillRecordsPath(format, data_directory, name).utf8_string());
    }
    return {paths.begin(), paths.end()};
}
