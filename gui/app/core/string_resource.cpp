/*
 * Keeps the program's display texts in two maps filled by the XRC string loader, answers lookups
 * with one shared empty string for missing ids, and holds one global instance created on first
 * use.
 */
#include "core/string_resource.h"

#include <memory>

namespace {
std::unique_ptr<spStringResource> g_string_resource;
}

bool spStringResource::Load(const wxString& first_file, const wxString& second_file,
                            const wxString& third_file) {
    if (!LoadXrcStringMap(first_file, m_texts, &m_untranslated)) return false;
    if (!second_file.empty()) LoadXrcStringMap(second_file, m_texts, &m_untranslated);
    if (!third_file.empty()) LoadXrcStringMap(third_file, m_texts, &m_untranslated);
    return true;
}

namespace {

const wxString& Lookup(const spStringMap& map, const wxString& id) {
    // Function-local static so the returned reference stays valid after the call for every missing
    // id.
    static const wxString empty;
    const auto it = map.find(id);
    return it == map.end() ? empty : it->second;
}

}  // namespace

const wxString& spStringResource::Get(const wxString& id) const {
    return Lookup(m_texts, id);
}

const wxString& spStringResource::GetUntranslated(const wxString& id) const {
    return Lookup(m_untranslated, id);
}

spStringResource& GetStringResource() {
    // After DeleteStringResource the next call builds a fresh empty resource; references into the
    // old one must not be used.
    if (!g_string_resource) g_string_resource = std::make_unique<spStringResource>();
    return *g_string_resource;
}

void DeleteStringResource() {
    g_string_resource.reset();
}
