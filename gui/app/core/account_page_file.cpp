#include "core/account_page_file.h"

#include <unistd.h>

#include "brand/global_settings.h"
#include "paths/locked_save.h"

namespace {

constexpr char kFormAddress[] = "/account/lookup.asp?WCI=login";
constexpr char kTimespan[] = "id=\"timespan\"";
constexpr char kTimespanSubmits[] = "id=\"timespan\" onChange=\"document.mainForm.submit()\"";

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Text inside a double-quoted attribute.
std::string AttributeText(const std::string& text) {
    std::string out = text;
    ReplaceAll(out, "&", "&amp;");
    ReplaceAll(out, "\"", "&quot;");
    ReplaceAll(out, "<", "&lt;");
    ReplaceAll(out, ">", "&gt;");
    return out;
}

}  // namespace

wxString SavedAccountPagePath() {
    return GetGlobalSettings()->m_data_directory + "index.htm";
}

void DeleteSavedAccountPage() {
    // Nothing to tell anyone when there was no page (or it cannot go). A
    // save cut short leaves its copy beside the page, as private as the
    // page itself: it goes with it.
    const std::string path(SavedAccountPagePath().utf8_str());
    ::unlink(path.c_str());
    RemoveLeftoverSaves(path);
}

std::string RewriteAccountPage(const std::string& page, const std::string& host) {
    std::string text = page;
    ReplaceAll(text, kFormAddress, "https://" + host + kFormAddress);
    ReplaceAll(text, kTimespan, kTimespanSubmits);
    return text;
}

// A refresh takes everything after "url=" as the address, semicolons and
// quotes inside it included (the address starts with its scheme).
std::string ForwardingPage(const std::string& address) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"refresh\" content=\"0; url=" +
           AttributeText(address) + "\">\n</head><body></body></html>\n";
}

wxString SaveAccountPage(const std::string& page, const wxString& path) {
    if (SaveFileContents(std::string(path.utf8_str()), page).failed()) return wxString();
    return path;
}
