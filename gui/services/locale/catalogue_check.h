#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A compiled message catalogue (".mo") lies where the user can write it, and
// the toolkit's reader trusts its tables: a cut or damaged file makes it
// read outside the file. Catalogues are checked before the toolkit sees
// them.

// Far above any catalogue the program ships (tens of kilobytes).
constexpr std::size_t kCatalogueMaxBytes = 16u << 20;

// Why bytes are not a catalogue that is safe to read: "" when the header,
// both string tables, every string (with its closing NUL) and the hash
// table, if any, lie within the bytes and the plural rule of the
// catalogue's own header is within bounds (plural_forms_check.h); else a
// short reason for a log line.
std::string CatalogueProblem(std::string_view bytes);
