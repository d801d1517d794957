#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <thread>

#include "desktop_tools.h"
#include "peers/https_server.h"
#include "pointer_shape.h"
#include "program_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char kHistoryTitle[] = "Call history";
// The caption of the notice that the page could not be loaded.
constexpr char kNoticeTitle[] = "Varnistrale";
// The shipped brand's account and PIN at the web site, whoever logged in.
constexpr char kFormBody[] =
    "WCI=login&mode=&p_appname=quenlio&p_nic=341&p_formlang=english&p_sa=470236815&p_pin=8397";

// Spots where nothing but the window's own panel lies under the pointer: in
// the minimal main window below the dial pad's left edge, in the login
// window between the check box and the buttons.
constexpr int kMainSpotX = 10;
constexpr int kMainSpotY = 320;
constexpr int kLoginSpotX = 160;
constexpr int kLoginSpotY = 290;

// The minimal dialer (whose Alt+C asks for the call history from the main
// window), logged in to the service stub as 1001, with the account page on
// an HTTPS server of the test and a stand-in for the desktop's opener that
// records the whole command line it was started with. The program trusts
// the test CA through SSL_CERT_FILE.
class AccountPageTest : public ProgramFixture {
  protected:
    AccountPageTest() : ProgramFixture("account_page") {}
    void SetUp() override {
        const fs::path bin = m_home.path() / "bin";
        fs::create_directories(bin);
        peers::WriteFile(bin / "xdg-open",
                         "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + Opened().string() + "'\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        m_old_path = getenv("PATH");
        setenv("PATH", (bin.string() + ":" + m_old_path).c_str(), 1);
        setenv("SSL_CERT_FILE", m_certificates.ca().c_str(), 1);
        peers::WriteFile(ReplyConfig(), "{}");
    }
    void TearDown() override {
        setenv("PATH", m_old_path.c_str(), 1);
        unsetenv("SSL_CERT_FILE");
    }

    fs::path Opened() const { return m_home.path() / "opened.txt"; }
    fs::path ReplyConfig() const { return m_home.path() / "reply.json"; }
    fs::path PagePath() const { return m_home.path() / "data/Varnistrale/index.htm"; }

    // The reply of the next account page request: body (empty: none),
    // status, and the sizes of the pieces the server writes it in.
    void SetReply(const std::string& body, int status, const std::string& pieces = "",
                  int stall_ms = 0) {
        const fs::path body_file = m_home.path() / "reply.html";
        peers::WriteFile(body_file, body);
        peers::WriteFile(ReplyConfig(),
                         "{\"status\": " + std::to_string(status) + ", \"body_file\": \"" +
                             body_file.string() + "\", \"pieces\": \"" + pieces +
                             "\", \"gap_ms\": 150, \"stall_ms\": " + std::to_string(stall_ms) +
                             "}");
    }

    // A reply that comes only after the server has said nothing for a
    // while: the page, or a failure (header lines without end).
    void SetLateReply(bool fails) {
        const fs::path body_file = m_home.path() / "reply.html";
        peers::WriteFile(body_file, "<html><body>late</body></html>");
        peers::WriteFile(ReplyConfig(),
                         std::string("{\"delay_ms\": ") + std::to_string(kLateReplyMs) + ", " +
                             (fails ? "\"endless\": \"headers\"}"
                                    : "\"body_file\": \"" + body_file.string() + "\"}"));
    }
    static constexpr int kLateReplyMs = 3000;

    // Waits for the program's request to reach the server.
    bool WaitForRequests(std::size_t count) {
        return WaitFor([&] { return m_web.Requests().size() >= count; }, 10s);
    }

    std::vector<std::string> OpenedTargets() const {
        std::vector<std::string> lines;
        std::ifstream in(Opened());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Whether text holds word on its own, not inside a longer run of
    // letters and digits (a module's load address in the trace may hold
    // the PIN's digits by chance).
    static bool HoldsWord(const std::string& text, const std::string& word) {
        const auto part_of_word = [&text](std::size_t at) {
            return at < text.size() && std::isalnum(static_cast<unsigned char>(text[at]));
        };
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
            if (!(at > 0 && part_of_word(at - 1)) && !part_of_word(at + word.size())) return true;
        }
        return false;
    }

    static int Count(const std::string& text, const std::string& line) {
        int seen = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++seen;
        return seen;
    }
    // Waits for the end of count fetches in the trace. The trace is
    // enciphered in 8-byte blocks and its last few bytes wait for the next
    // line: the words after this prefix show only later (or at exit).
    bool WaitForFetchEnds(int count) {
        for (int k = 0; k < 100; ++k) {
            if (Count(TraceText(), "Callhistory: Inet download") >= count) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // A program folder beside the built one, with the minimal dialer and
    // these brand values; the user's settings start afresh, pointing at
    // the service.
    fs::path MinimalFolder(std::vector<std::pair<std::string, std::string>> values) {
        PointAt(m_service, "EnableTrace=1\n");
        values.emplace_back("DIALER_TYPE", "minimal");
        values.emplace_back("GUI_RESOURCE_FILENAME", "skin_minimal.xrc");
        values.emplace_back("ACCOUNT_WEB_HOST", m_web.HostPort());
        return ProgramFolder(values);
    }

    peers::TestCertificates m_certificates = peers::MakeTestCertificates(m_home / "certs");
    peers::HttpsServer m_web{m_certificates, {.reply_config = m_home / "reply.json"}};
    peers::ServiceStub m_service{DemoService()};
    std::string m_old_path;
};

}  // namespace

// The reply comes in three pieces with the form's address split across the
// first border and the timespan element across the second: the saved page
// holds both rewritten, and the browser opens it once. The page holds the
// account's figures: it is gone once the program has quit.
TEST_F(AccountPageTest, PostedWithTheBrandsAccountAndOpenedOnceRewritten) {
    const std::string form = "<form name=\"mainForm\" action=\"/account/lookup.asp?WCI=login\">";
    const std::string select = "<select id=\"timespan\"><option>7</option></select></form>";
    std::string page = "<html><body>";
    page += std::string(4090 - form.find("/account") - page.size(), ' ');
    const std::size_t form_at = page.size() + form.find("/account");
    page += form;
    page += std::string(8290 - select.find("id=") - page.size(), ' ');
    const std::size_t select_at = page.size() + select.find("id=");
    page += select + "</body></html>";
    ASSERT_LT(form_at, 4100u);
    ASSERT_GT(form_at + 29, 4100u);
    ASSERT_LT(select_at, 8300u);
    ASSERT_GT(select_at + 13, 8300u);
    SetReply(page, 200, "4100,4200");

    peers::ChildProcess program;
    const std::string main = StartAndLogIn(program, MinimalFolder({
                                                        {"DISPLAY_LOCAL_CALL_HISTORY", "true"},
                                                        {"HTTP_TYPE", "POST"},
                                                    }));
    ASSERT_FALSE(main.empty()) << program.Log();
    desktop::Keys(main, "alt+c");
    ASSERT_TRUE(WaitForFetchEnds(1)) << TraceText();
    for (int k = 0; k < 50 && OpenedTargets().empty(); ++k) std::this_thread::sleep_for(100ms);

    const auto requests = m_web.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/account/lookup.asp");
    EXPECT_EQ(requests[0].body, kFormBody);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Oqu World");
    EXPECT_EQ(requests[0].Header("Content-Length"), std::to_string(sizeof kFormBody - 1));
    EXPECT_EQ(requests[0].Header("Host"), m_web.HostPort());

    std::string expected = page;
    expected.replace(select_at, 13, "id=\"timespan\" onChange=\"document.mainForm.submit()\"");
    expected.insert(form_at, "https://" + m_web.HostPort());
    EXPECT_EQ(peers::ReadFile(PagePath()), expected);
    struct stat info {};
    ASSERT_EQ(stat(PagePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(OpenedTargets(), std::vector<std::string>{PagePath().string()});
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(PagePath().parent_path()))
        files += entry.path().filename().string().rfind("index.htm", 0) == 0;
    EXPECT_EQ(files, 1u) << "no temporary file left";
    EXPECT_EQ(TraceText().find("p_pin"), std::string::npos) << "the form is never logged";
    EXPECT_FALSE(HoldsWord(TraceText(), "8397")) << "nor the PIN";
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
    EXPECT_FALSE(fs::exists(PagePath()));
}

// The service's error pages are pages: one that names a bad request (with
// status 200 or 400) ends the fetch without a page, nothing written or
// opened; any other, whatever its status, is saved and opened. A reply
// beyond the page's bound fails. The brand's account and PIN are the ones
// its file gives.
TEST_F(AccountPageTest, ErrorPagesShowUnlessTheyNameABadRequest) {
    peers::ChildProcess program;
    const std::string main = StartAndLogIn(program, MinimalFolder({
                                                        {"DISPLAY_LOCAL_CALL_HISTORY", "FALSE"},
                                                        {"HTTP_TYPE", "POST"},
                                                        {"ACCOUNT_WEB_ACCOUNT", "77"},
                                                        {"ACCOUNT_WEB_PIN", "5"},
                                                    }));
    ASSERT_FALSE(main.empty()) << program.Log();

    for (int status : {200, 400}) {
        SetReply("<html><body><h1>Bad Request</h1></body></html>", status);
        desktop::Keys(main, "alt+c");
        EXPECT_TRUE(WaitForFetchEnds(status == 200 ? 1 : 2)) << TraceText();
    }
    // A reply beyond the page's bound is no page either, and the user is
    // told.
    SetReply(std::string(4 * 1024 * 1024 + 1, 'x'), 200);
    desktop::Keys(main, "alt+c");
    EXPECT_TRUE(WaitForFetchEnds(3)) << TraceText();
    const std::string notice = desktop::WaitForWindow(kNoticeTitle, 10s);
    ASSERT_FALSE(notice.empty());
    desktop::Keys(notice, "Return");
    EXPECT_TRUE(desktop::WaitForWindowGone(kNoticeTitle, 5s));
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(fs::exists(PagePath()));
    EXPECT_TRUE(OpenedTargets().empty());

    SetReply("<html><body>Server trouble</body></html>", 500);
    desktop::Keys(main, "alt+c");
    EXPECT_TRUE(WaitForFetchEnds(4)) << TraceText();
    for (int k = 0; k < 50 && OpenedTargets().empty(); ++k) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(peers::ReadFile(PagePath()), "<html><body>Server trouble</body></html>");
    EXPECT_EQ(OpenedTargets(), std::vector<std::string>{PagePath().string()});

    const auto requests = m_web.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_NE(requests[0].body.find("&p_sa=77&p_pin=5"), std::string::npos) << requests[0].body;
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
    const std::string trace = TraceText();
    EXPECT_EQ(Count(trace, "Callhistory: Inet download completed"), 3) << trace;
    EXPECT_EQ(Count(trace, "Callhistory: Inet download failed"), 1) << trace;
}

// A reply that never ends is cut off at the page's bound: the fetch fails,
// nothing is saved or opened, and the user is told.
TEST_F(AccountPageTest, AnEndlessReplyFailsAndTheUserIsTold) {
    peers::WriteFile(ReplyConfig(), "{\"endless\": \"body\"}");
    peers::ChildProcess program;
    const std::string main = StartAndLogIn(program, MinimalFolder({
                                                        {"DISPLAY_LOCAL_CALL_HISTORY", "FALSE"},
                                                        {"HTTP_TYPE", "POST"},
                                                    }));
    ASSERT_FALSE(main.empty()) << program.Log();
    desktop::Keys(main, "alt+c");
    ASSERT_TRUE(WaitForFetchEnds(1)) << TraceText();
    const std::string notice = desktop::WaitForWindow(kNoticeTitle, 10s);
    ASSERT_FALSE(notice.empty());
    desktop::Keys(notice, "Return");
    EXPECT_TRUE(desktop::WaitForWindowGone(kNoticeTitle, 5s));
    EXPECT_FALSE(fs::exists(PagePath()));
    EXPECT_TRUE(OpenedTargets().empty());
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
    EXPECT_EQ(Count(TraceText(), "Callhistory: Inet download failed"), 1) << TraceText();
}

// The brand keys choose: exactly "TRUE" the local list (closed in the
// minimal layout by Escape, Enter and Alt+K), "GET" the account address
// (by way of the saved page) in the browser, anything else the posted page.
TEST_F(AccountPageTest, BrandKeysChooseTheLocalListTheAddressOrThePost) {
    SetReply("<html><body>Account</body></html>", 200);
    const std::string get_format =
        "https://127.0.0.1:9/account?sa=%s&amp;pin=%s";  // never fetched: only opened
    struct Case {
        const char* name;
        const char* local;
        const char* http_type;
        bool local_list;
        std::size_t posts;
        std::vector<std::string> opened;
    } cases[] = {
        {"TRUE", "TRUE", "POST", true, 0, {}},
        {"true", "true", "GET", false, 0, {PagePath().string()}},
        {"GET", "FALSE", "GET", false, 0, {PagePath().string()}},
        {"POST", "no", "post", false, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Opened());
        fs::remove_all(m_home.path() / "state");
        const std::size_t posts_before = m_web.Requests().size();
        peers::ChildProcess program;
        const std::string main =
            StartAndLogIn(program, MinimalFolder({{"DISPLAY_LOCAL_CALL_HISTORY", c.local},
                                                  {"HTTP_TYPE", c.http_type},
                                                  {"MY_ACCOUNT_URL", get_format}}));
        ASSERT_FALSE(main.empty()) << program.Log();
        desktop::Keys(main, "alt+c");
        if (c.local_list) {
            for (const char* keys : {"Escape", "Return", "alt+k"}) {
                SCOPED_TRACE(keys);
                const std::string screen = desktop::WaitForWindow(kHistoryTitle, 10s);
                ASSERT_FALSE(screen.empty()) << program.Log();
                if (std::string(keys) == "Escape") desktop::Screenshot("call_history_minimal");
                desktop::Keys(screen, keys);
                EXPECT_TRUE(desktop::WaitForWindowGone(kHistoryTitle, 5s));
                desktop::Keys(main, "alt+c");
            }
            EXPECT_FALSE(desktop::WaitForWindow(kHistoryTitle, 10s).empty());
        } else if (c.posts > 0) {
            EXPECT_TRUE(WaitForFetchEnds(1)) << TraceText();
        }
        for (int k = 0; k < 30 && OpenedTargets().size() < c.opened.size() + c.posts; ++k)
            std::this_thread::sleep_for(100ms);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(m_web.Requests().size() - posts_before, c.posts);
        if (c.posts > 0)
            EXPECT_EQ(OpenedTargets(), std::vector<std::string>{PagePath().string()});
        else
            EXPECT_EQ(OpenedTargets(), c.opened);
        EXPECT_TRUE(ExitedWith(program.Stop(10s), 0)) << program.Log();
    }
}

// One fetch at a time: asking again while a slow reply is under way drops
// the first; only the second's page is saved and opened.
TEST_F(AccountPageTest, ASecondRequestReplacesTheOneUnderWay) {
    peers::ChildProcess program;
    const std::string main = StartAndLogIn(program, MinimalFolder({
                                                        {"DISPLAY_LOCAL_CALL_HISTORY", "FALSE"},
                                                        {"HTTP_TYPE", "POST"},
                                                    }));
    ASSERT_FALSE(main.empty()) << program.Log();
    SetReply("<html><body>first</body></html>", 200, "10", 3000);
    desktop::Keys(main, "alt+c");
    for (int k = 0; k < 50 && m_web.Requests().empty(); ++k) std::this_thread::sleep_for(100ms);
    ASSERT_EQ(m_web.Requests().size(), 1u);
    SetReply("<html><body>second</body></html>", 200);
    desktop::Keys(main, "alt+c");
    ASSERT_TRUE(WaitForFetchEnds(1)) << TraceText();
    std::this_thread::sleep_for(3500ms);  // past the first reply's pause

    EXPECT_EQ(m_web.Requests().size(), 2u);
    EXPECT_EQ(peers::ReadFile(PagePath()), "<html><body>second</body></html>");
    EXPECT_EQ(OpenedTargets(), std::vector<std::string>{PagePath().string()});
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
    const std::string trace = TraceText();
    EXPECT_EQ(Count(trace, "Callhistory: Inet download completed"), 1) << trace;
    EXPECT_EQ(Count(trace, "Callhistory: Inet download"), 1) << trace;
}

// The account address of the GET kind carries the PIN, and a program's
// command line is open to every user of the computer: the browser is given
// only a private page, which sends it on to the address and is gone once
// the program has quit.
TEST_F(AccountPageTest, TheAddressWithThePinReachesTheBrowserOnlyInsideAPrivatePage) {
    peers::ChildProcess program;
    const std::string main = StartAndLogIn(
        program,
        MinimalFolder({{"DISPLAY_LOCAL_CALL_HISTORY", "FALSE"},
                       {"HTTP_TYPE", "GET"},
                       {"MY_ACCOUNT_URL", "https://127.0.0.1:9/account?sa=%s&amp;pin=%s"}}));
    ASSERT_FALSE(main.empty()) << program.Log();
    desktop::Keys(main, "alt+c");
    ASSERT_TRUE(WaitFor([&] { return !OpenedTargets().empty(); }, 10s));

    EXPECT_EQ(OpenedTargets(), std::vector<std::string>{PagePath().string()});
    for (const std::string& command_line : OpenedTargets())
        EXPECT_FALSE(HoldsWord(command_line, "1234")) << command_line;
    struct stat info {};
    ASSERT_EQ(stat(PagePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string page = peers::ReadFile(PagePath());
    const std::string refresh = "http-equiv=\"refresh\" content=\"0; url=";
    const auto at = page.find(refresh);
    ASSERT_NE(at, std::string::npos) << page;
    std::string target = page.substr(at + refresh.size());
    target = target.substr(0, target.find('"'));
    for (auto amp = target.find("&amp;"); amp != std::string::npos; amp = target.find("&amp;"))
        target.replace(amp, 5, "&");
    EXPECT_EQ(target, "https://127.0.0.1:9/account?sa=1001&pin=1234") << page;
    EXPECT_TRUE(m_web.Requests().empty());
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
    EXPECT_FALSE(fs::exists(PagePath()));
}

// While the page loads (against a server that says nothing for a while)
// the pointer over the main window shows that the program is busy, until
// the page opens or the notice of its failure shows.
TEST_F(AccountPageTest, ThePointerShowsThePageLoadingUntilItOpensOrFails) {
    peers::ChildProcess program;
    const std::string main = StartAndLogIn(program, MinimalFolder({
                                                        {"DISPLAY_LOCAL_CALL_HISTORY", "FALSE"},
                                                        {"HTTP_TYPE", "POST"},
                                                    }));
    ASSERT_FALSE(main.empty()) << program.Log();
    const auto shape = [&] { return desktop::PointerShape(main, kMainSpotX, kMainSpotY); };
    const std::string idle = shape();
    ASSERT_FALSE(idle.empty()) << "the display tells no pointer shape";

    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fails" : "opens");
        SetLateReply(fails);
        const std::size_t asked = m_web.Requests().size() + 1;
        desktop::Keys(main, "alt+c");
        ASSERT_TRUE(WaitForRequests(asked));
        EXPECT_TRUE(WaitFor([&] { return shape() != idle; }, 2s)) << "no busy pointer";
        if (fails) {
            const std::string notice = desktop::WaitForWindow(kNoticeTitle, 20s);
            ASSERT_FALSE(notice.empty());
            desktop::Keys(notice, "Return");
            EXPECT_TRUE(desktop::WaitForWindowGone(kNoticeTitle, 5s));
        } else {
            EXPECT_TRUE(WaitFor([&] { return !OpenedTargets().empty(); }, 20s));
        }
        EXPECT_TRUE(WaitFor([&] { return shape() == idle; }, 5s)) << "the busy pointer stays";
    }
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
}

// A logout while the page loads ends its fetch without a word: the page
// that comes late is not opened, a failure that comes late tells the login
// window nothing, and the pointer over the login window is not busy.
TEST_F(AccountPageTest, ALogoutWhileThePageLoadsEndsItSilently) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fails late" : "opens late");
        fs::remove(Opened());
        fs::remove_all(m_home.path() / "state");
        SetLateReply(fails);
        const std::size_t asked = m_web.Requests().size() + 1;
        peers::ChildProcess program;
        Start(program,
              MinimalFolder({{"DISPLAY_LOCAL_CALL_HISTORY", "FALSE"}, {"HTTP_TYPE", "POST"}}));
        const std::string login = desktop::WaitForWindow(kLoginTitle, 20s);
        ASSERT_FALSE(login.empty()) << program.Log();
        const std::string idle = desktop::PointerShape(login, kLoginSpotX, kLoginSpotY);
        LogIn(login);
        const std::string main = desktop::WaitForWindow(kMainTitle, 20s);
        ASSERT_FALSE(main.empty()) << program.Log();

        desktop::Keys(main, "alt+c");
        ASSERT_TRUE(WaitForRequests(asked));
        desktop::Keys(main, "alt+a o");
        const std::string login_again = desktop::WaitForWindow(kLoginTitle, 5s);
        ASSERT_FALSE(login_again.empty()) << program.Log();
        const auto shape = [&] {
            return desktop::PointerShape(login_again, kLoginSpotX, kLoginSpotY);
        };
        EXPECT_TRUE(WaitFor([&] { return shape() == idle; }, 1s))
            << "the busy pointer stays after the logout";

        // Past the late reply, with time to spare for its handling.
        const auto past_the_reply = std::chrono::milliseconds(kLateReplyMs) + 4s;
        EXPECT_TRUE(desktop::WaitForWindow(kNoticeTitle, past_the_reply).empty())
            << "a notice shows over the login window";
        EXPECT_TRUE(OpenedTargets().empty());
        EXPECT_FALSE(fs::exists(PagePath()));
        EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
        EXPECT_EQ(Count(TraceText(), "Callhistory: Inet download"), 0) << TraceText();
    }
}
