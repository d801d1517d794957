#pragma once

#include <wx/hashmap.h>
#include <wx/string.h>

#include <unordered_map>

using spStringMap = std::unordered_map<wxString, wxString, wxStringHash, wxStringEqual>;

// Reads the named text values of a key/value XRC file into map, adding to
// what it holds (a later entry of the same key wins). Every child of the root
// that is an "object" element with class "wxString" and a non-empty name
// gives one entry: its first text or CDATA child, where text made only of
// blanks, tabs and line ends does not count. Values pass through the active
// locale's translation when one is set up; untranslated, when given, gets
// each value as the file writes it. False when the file name is empty, the
// file cannot be read or the XML does not parse.
bool LoadXrcStringMap(const wxString& file_name, spStringMap& map,
                      spStringMap* untranslated = nullptr);
