#include "records/records_path.h"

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
