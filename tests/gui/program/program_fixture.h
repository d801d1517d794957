#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "peers/child_process.h"
#include "peers/service_stub.h"
#include "peers/temp_dir.h"

// The real program started from a program folder with a home of its own,
// so settings, logs, the instance lock and the instance socket never meet
// another test's. Base of the tests that drive it under Xvfb.
class ProgramFixture : public ::testing::Test {
  protected:
    static constexpr char kLoginTitle[] = "Varnistrale - Log in";
    static constexpr char kLoggingInTitle[] = "Varnistrale - Logging in";
    static constexpr char kNotLoggedInTitle[] = "Varnistrale - Not logged in";
    static constexpr char kMainTitle[] = "Varnistrale - account 1001";

    // Makes the home (HOME and the XDG folders) and points the environment
    // at it before any member of a derived fixture is built.
    explicit ProgramFixture(const std::string& name);

    // The demo account 1001 with PIN 1234 on the calling service, with the
    // realm and server text the program checks.
    static peers::ServiceStubOptions DemoService();

    // Writes the user's settings file.
    void WriteSettings(const std::string& text) const;
    // The settings that point the program at service (more goes first).
    void PointAt(const peers::ServiceStub& service, const std::string& more = "") const;
    std::string Settings() const;
    // The program's trace files, deciphered.
    std::string TraceText() const;
    // True once text is in the trace (bounded wait).
    bool TraceShows(const std::string& text,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // A program folder beside the built one, its brand file with these
    // values, without the files named in leave_out.
    std::filesystem::path ProgramFolder(
        const std::vector<std::pair<std::string, std::string>>& brand,
        const std::vector<std::string>& leave_out = {});

    // Starts the program of folder (the built one by default), with
    // arguments, its output in the home's log file.
    void Start(peers::ChildProcess& program, const std::filesystem::path& folder = PROGRAM_DIR,
               const std::string& log = "program.log",
               const std::vector<std::string>& arguments = {}) const;
    // Types 1001 and 1234 into the login window and presses Enter.
    static void LogIn(const std::string& login_window);
    // Starts the program and logs in; the main window's id, "" when either
    // window did not come.
    std::string StartAndLogIn(peers::ChildProcess& program,
                              const std::filesystem::path& folder = PROGRAM_DIR);

    peers::TempDir m_home;

  private:
    int m_folders = 0;
};

bool ExitedWith(int status, int code);

// Polls done every 100 ms until it is true or the timeout passes.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);
