#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "core/gui_signals.h"
#include "core/voip_handler.h"
#include "fake_engine/fake_engine.h"
#include "settings/setting_schema.h"
#include "settings/settings_store.h"
#include "temp_home.h"

// The engine adapter over the recording engine stand-in, with a private
// settings file and brand values of the test's choosing.
class AdapterTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    spVoipHandler& Handler() { return GetVoipHandler(); }
    FakeEngine& Engine() { return *m_engine; }
    // Runs what the toolkit has queued for the GUI thread.
    void RunPendingEvents();
    // Logs in as account 1001 with the fake's balance answer delivered.
    void LogIn();
    std::vector<FakeEngine::ConfigWrite> ConfigWrites(int id);

    TempHome m_home;
    std::array<spSettingDef, kSettingCount + 1> m_table = g_setting_defs;
    std::map<wxString, wxString> m_brand;
    FakeEngine* m_engine = nullptr;
};

FakeEngine* LoadFakeEngineState();
