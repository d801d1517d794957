#pragma once

namespace voicekit {

// The running kit between Init and Terminate.
class MediaEngine {
public:
    MediaEngine() = default;
    MediaEngine(const MediaEngine&) = delete;
    MediaEngine& operator=(const MediaEngine&) = delete;
};

}  // namespace voicekit
