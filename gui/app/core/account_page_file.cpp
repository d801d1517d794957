#include "core/account_page_file.h"

#include <unistd.h>

#include "brand/global_settings.h"

wxString SavedAccountPagePath() {
    return GetGlobalSettings()->m_data_directory + "index.htm";
}

void DeleteSavedAccountPage() {
    // Nothing to tell anyone when there was no page (or it cannot go).
    ::unlink(SavedAccountPagePath().utf8_str());
}
