#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// Helpers shared by the resource tests: paths, fixture lists and the
// key/value files as the program reads them.
namespace resources_test {

std::string ResourcePath(const std::string& relative);

// Lines of a fixture file without comments and blank lines, split at the
// first blank: (first word, rest).
std::vector<std::pair<std::string, std::string>> ReadFixture(const std::string& name);

struct KeyValueFile {
    bool parsed = false;
    std::map<std::string, std::string> values;
    std::vector<std::string> problems;  // entries the program would skip or shadow
};

// Reads a file of "object" elements of class "wxString" the way the program
// does, and notes every child of the root that would define nothing.
KeyValueFile LoadKeyValueFile(const std::string& path);

// The printf conversions of a text, one letter each ("s" text, "d" integer);
// "?" stands for any conversion the program never passes.
std::string Conversions(const std::string& text);

// Whether a text's conversions fit the arguments the program hands to it.
bool FitsSignature(const std::string& conversions, const std::string& signature);

}  // namespace resources_test
