/*
 * Tests the account page helpers: the login form body, the rewrite of a fetched page for a given
 * host, the forwarding page whose refresh leads to an address, and saving a page to disk.
 * RefreshTarget reads the refresh address back with its character references decoded, so the
 * forwarding check compares what a browser would follow.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <wx/html/htmlpars.h>

#include "core/account_page_file.h"
#include "history/account_page.h"

namespace {

// Returns the whole file as bytes, or empty when it cannot be opened.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(AccountPage, FormCarriesTheAccountAndPinPercentEncoded) {
    EXPECT_EQ(
        AccountFormBody("1001", "1234"),
        "WCI=login&mode=&p_appname=quenlio&p_nic=341&p_formlang=english&p_sa=1001&p_pin=1234");
    // Space, & and = are percent-encoded, so a PIN holding "&p_sa=9" stays inside p_pin instead of
    // adding a field.
    EXPECT_EQ(AccountFormBody("10 01", "1&p_sa=9"),
              "WCI=login&mode=&p_appname=quenlio&p_nic=341&p_formlang=english&p_sa=10%2001"
              "&p_pin=1%26p_sa%3D9");
}

TEST(AccountPage, RewriteMakesTheFormAbsoluteAndTheTimespanSubmit) {
    const struct {
        const char* page;
        const char* rewritten;
    } cases[] = {
        {"", ""},
        {"<a href=\"/account/lookup.asp?WCI=login&x=1\">",
         "<a href=\"https://web.test:8443/account/lookup.asp?WCI=login&x=1\">"},
        {"/account/lookup.asp?WCI=login /account/lookup.asp?WCI=login",
         "https://web.test:8443/account/lookup.asp?WCI=login "
         "https://web.test:8443/account/lookup.asp?WCI=login"},
        {"<select id=\"timespan\"></select><i id=\"timespan\">",
         "<select id=\"timespan\" onChange=\"document.mainForm.submit()\"></select>"
         "<i id=\"timespan\" onChange=\"document.mainForm.submit()\">"},
        {"/account/lookup.asp?WCI=logout id=\"timespans\"",
         "/account/lookup.asp?WCI=logout id=\"timespans\""},
    };
    // Every occurrence of the login path gains the host's https prefix, and each element with id
    // "timespan" gains the submit handler. The logout path and id "timespans" are left as they
    // are.
    for (const auto& c : cases)
        EXPECT_EQ(RewriteAccountPage(c.page, "web.test:8443"), c.rewritten) << c.page;
}

// Where the page's refresh sends the browser, its character references read
// as a browser reads them; "" when there is no refresh.
std::string RefreshTarget(const std::string& page) {
    // Only a refresh written with exactly this prefix is found. Without a closing quote, find
    // gives npos and substr takes the rest of the page.
    const std::string refresh = "<meta http-equiv=\"refresh\" content=\"0; url=";
    const auto at = page.find(refresh);
    if (at == std::string::npos) return {};
    const auto from = at + refresh.size();
    const std::string value = page.substr(from, page.find('"', from) - from);
    wxHtmlEntitiesParser entities;
    return std::string(entities.Parse(wxString::FromUTF8(value)).utf8_str());
}

// The address goes whole into the refresh, whatever markup characters the
// brand's format put in it, and nothing of it escapes the attribute.
TEST(AccountPage, ForwardingPageLeadsToTheAddressAsItStands) {
    // The addresses carry &, ;, quotes, angle brackets and ready-made references. Each must decode
    // back to itself, and no literal "<script" may appear in the page.
    for (const char* address : {
             "https://127.0.0.1:9/account?sa=1001&pin=1234",
             "http://web.test/a;b?x=1&amp;y=%22",
             "https://web.test/?q=\"><script>alert(1)</script>",
             "https://web.test/?q='&lt;<>&",
         }) {
        const std::string page = ForwardingPage(address);
        EXPECT_EQ(RefreshTarget(page), address) << page;
        EXPECT_EQ(page.find("<script"), std::string::npos) << page;
    }
}

TEST(AccountPage, SavedPrivatelyAndWholeOrNotAtAll) {
    char pattern[] = "/tmp/account_page_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/";
    const wxString path = SaveAccountPage("<html>one</html>", folder + "index.htm");
    EXPECT_EQ(path, folder + "index.htm");
    EXPECT_EQ(Read(folder + "index.htm"), "<html>one</html>");
    struct stat info {};
    ASSERT_EQ(stat((folder + "index.htm").c_str(), &info), 0);
    // Only the owner may read and write the saved file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Replaced whole; a folder that cannot take the file leaves nothing.
    EXPECT_FALSE(SaveAccountPage("<html>two</html>", folder + "index.htm").empty());
    EXPECT_EQ(Read(folder + "index.htm"), "<html>two</html>");
    // A missing subfolder makes the save return an empty path. The count of 1 shows that no
    // partial or extra file stays behind.
    EXPECT_TRUE(SaveAccountPage("<html>three</html>", folder + "missing/index.htm").empty());
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 1u);
    std::filesystem::remove_all(folder);
}
