#include "peers/template.h"

#include <cctype>
#include <stdexcept>

#include "peers/temp_dir.h"

namespace peers {

std::filesystem::path TemplateDir() {
    return PEERS_TEMPLATE_DIR;
}

std::filesystem::path ServiceStubScript() {
    return PEERS_SERVICE_STUB;
}

std::string FillTemplate(const std::string& text,
                         const std::map<std::string, std::string>& values) {
    std::string out;
    std::string::size_type pos = 0;
    for (;;) {
        auto at = text.find('@', pos);
        if (at == std::string::npos) break;
        auto end = text.find('@', at + 1);
        std::string name = end == std::string::npos ? "" : text.substr(at + 1, end - at - 1);
        bool field =
            !name.empty() &&
            name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789") == std::string::npos;
        if (!field) {
            out += text.substr(pos, at + 1 - pos);
            pos = at + 1;
            continue;
        }
        auto v = values.find(name);
        if (v == values.end()) throw std::invalid_argument("template field without value: " + name);
        out += text.substr(pos, at - pos) + v->second;
        pos = end + 1;
    }
    return out + text.substr(pos);
}

void WriteFromTemplate(const std::string& name, const std::map<std::string, std::string>& values,
                       const std::filesystem::path& out) {
    std::string text = ReadFile(TemplateDir() / name);
    if (text.empty()) throw std::runtime_error("missing template " + name);
    WriteFile(out, FillTemplate(text, values));
}

void RequireSafeWord(const std::string& text, const char* what) {
    bool ok = !text.empty();
    for (unsigned char c : text) ok = ok && (std::isalnum(c) || c == '.' || c == '-' || c == '_');
    if (!ok)
        throw std::invalid_argument(std::string(what) + " must be letters, digits, '.', '-', '_'");
}

}  // namespace peers
