#include "gui_env.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace {

// The windowed application object is in place before anything initialises
// the toolkit, so that whichever start comes first starts the windowed one.
const bool g_app_set = [] {
    wxApp::SetInstance(new wxApp);
    return true;
}();

class ToolkitEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        ASSERT_TRUE(g_app_set);
        ASSERT_TRUE(wxInitialize());
        delete wxLog::SetActiveTarget(new wxLogStderr);
    }
    void TearDown() override { wxUninitialize(); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace

void Pump(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    do {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(2);
    } while (std::chrono::steady_clock::now() < end);
}
