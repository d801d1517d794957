/*
 * Accepts a name that is non-empty, not ".", and holds no "/", ".." or control character.
 */
#include "paths/folder_name.h"

bool IsPlainFolderName(const wxString& name) {
    if (name.empty() || name == "." || name.Contains("/") || name.Contains("..")) return false;
    for (const wxUniChar c : name) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}
