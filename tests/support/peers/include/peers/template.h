#pragma once
// Peer configurations are templates in tests/support/peers/templates with
// @NAME@ fields, filled in at run time with absolute paths and IP literals.

#include <filesystem>
#include <map>
#include <string>

namespace peers {

// Folder of the templates and of the service stub (set by the build).
std::filesystem::path TemplateDir();
std::filesystem::path ServiceStubScript();

// `text` with every @NAME@ replaced by values[NAME]; throws when a field
// is left without a value.
std::string FillTemplate(const std::string& text, const std::map<std::string, std::string>& values);

// Reads template `name` from TemplateDir(), fills it and writes it to `out`.
void WriteFromTemplate(const std::string& name, const std::map<std::string, std::string>& values,
                       const std::filesystem::path& out);

// Throws unless `text` is non-empty and only letters, digits, '.', '-', '_'
// (user names and passwords that end up in generated configurations).
void RequireSafeWord(const std::string& text, const char* what);

}  // namespace peers
