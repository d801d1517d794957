#pragma once

#include <cstddef>

#include <wx/string.h>

// Longest password (in UTF-8 bytes) that the stored form holds whole.
inline constexpr std::size_t kMaxProtectedPasswordLength = 28;

// The stored form of a remembered password: 64 upper-case hex digits, bound
// to the user name (its first 8 bytes, ignoring case) and to this machine.
// False, with `out` empty, when the password is too long to be kept whole;
// the caller must then not store anything.
bool ProtectPassword(const wxString& user_name, const wxString& password, wxString& out);

// The password back, or "" when the stored text does not belong to this user
// on this machine (or is damaged).
void UnprotectPassword(const wxString& user_name, const wxString& stored, wxString& out);
