#include "core/account_page_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "brand/global_settings.h"
#include "paths/whole_write.h"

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
    // Nothing to tell anyone when there was no page (or it cannot go).
    ::unlink(SavedAccountPagePath().utf8_str());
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
    const std::string target(path.utf8_str());
    std::string temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());  // mode 0600
    if (fd < 0) return wxString();
    const bool written = WriteWhole(fd, page);
    const bool closed = close(fd) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return wxString();
    }
    return path;
}
