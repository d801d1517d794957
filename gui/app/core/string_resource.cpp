#include "core/string_resource.h"

#include <memory>

namespace {
std::unique_ptr<spStringResource> g_string_resource;
}

bool spStringResource::Load(const wxString& first_file, const wxString& second_file,
                            const wxString& third_file) {
    if (!LoadXrcStringMap(first_file, m_texts)) return false;
    if (!second_file.empty()) LoadXrcStringMap(second_file, m_texts);
    if (!third_file.empty()) LoadXrcStringMap(third_file, m_texts);
    return true;
}

const wxString& spStringResource::Get(const wxString& id) const {
    static const wxString empty;
    const auto it = m_texts.find(id);
    return it == m_texts.end() ? empty : it->second;
}

spStringResource& GetStringResource() {
    if (!g_string_resource) g_string_resource = std::make_unique<spStringResource>();
    return *g_string_resource;
}

void DeleteStringResource() {
    g_string_resource.reset();
}
