/*
 * VoiceKit test double. It gives fixed answers for start-up and channel count, serves codec names
 * from an editable list, and stores echo-canceller and gain-control settings so that each getter
 * returns what its setter stored. Setting fail_settings makes both setters return -1 without
 * storing anything.
 */
#pragma once

#include <string>
#include <vector>

#include "kit/voice_kit.h"

namespace telvane::testing_support {

// A kit with a fixed codec table and switchable failures.
class FakeKit : public VoiceKit {
  public:
    // GetCodec serves these by index; a test may change the list to alter the codec table.
    std::vector<std::string> codec_names{"PCMU", "red", "G729", "telephone-event", "PCMA", "CN"};
    bool fail_settings = false;
    bool ec_on = false;
    int ec_mode = 0;
    bool agc_on = false;

    int Init() override { return 0; }
    int Terminate() override { return 0; }
    int MaxChannels() override { return 4; }
    int SetDtmfFeedback(bool) override { return 0; }
    int NumOfCodecs() override { return static_cast<int>(codec_names.size()); }
    int GetCodec(int index, KitCodec& codec) override {
        // An index outside the list answers -1 and leaves codec untouched.
        if (index < 0 || index >= NumOfCodecs()) return -1;
        codec.name = codec_names[static_cast<std::size_t>(index)];
        return 0;
    }
    int SetEcStatus(bool on, int mode) override {
        if (fail_settings) return -1;
        ec_on = on;
        ec_mode = mode;
        return 0;
    }
    int GetEcStatus(bool& on, int& mode) override {
        on = ec_on;
        mode = ec_mode;
        return 0;
    }
    int SetAgcStatus(bool on) override {
        if (fail_settings) return -1;
        agc_on = on;
        return 0;
    }
    int GetAgcStatus(bool& on) override {
        on = agc_on;
        return 0;
    }
    int LastError() override { return 0; }
};

}  // namespace telvane::testing_support
