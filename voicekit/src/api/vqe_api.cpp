/*
 * Exposes the echo-control and gain-control settings of the media engine's sound processor. Each
 * method takes the API mutex first. It then gets the media engine, returning -1 when there is
 * none, and checks its arguments. Only after that does it take the frame lock, held until the
 * method returns, and read or change the processor. The fixed order (API mutex, then frame lock)
 * means a setting never changes while a frame is being processed. Rejected arguments go through
 * m_core.Fail with kInvalidArgument.
 */
#include "api/apis.h"
#include "kit/media_engine.h"

namespace voicekit {

namespace {
// Upper bound for the echo suppression argument; SetECStatus accepts 0 to 90 inclusive.
constexpr int kMaxSuppressionDb = 90;
// AGC modes 0 to 3 are accepted; 4 or a negative mode is refused before any lock on frames is
// taken.
constexpr int kMaxAgcMode = 3;
}  // namespace

int VqeApi::SetECStatus(bool enable, int mode, int, int suppression_db) {
    std::lock_guard api(m_core.ApiMutex());
    MediaEngine* media = m_core.MediaOrFail();
    if (media == nullptr) return -1;
    // Only echo modes 0 and 1 pass. Suppression is checked in the same test, so {mode 1,
    // suppression 91} fails as a whole and nothing is applied.
    if (mode < 0 || mode > 1 || suppression_db < 0 || suppression_db > kMaxSuppressionDb) {
        return m_core.Fail(kInvalidArgument);
    }
    // The guard lives until the return, so the processor changes between frames, never during one.
    auto frames = media->LockFrames();
    media->Processor().SetEcho(enable, mode, suppression_db);
    return 0;
}

int VqeApi::GetECStatus(bool& enabled, int& mode) {
    std::lock_guard api(m_core.ApiMutex());
    MediaEngine* media = m_core.MediaOrFail();
    if (media == nullptr) return -1;
    auto frames = media->LockFrames();
    enabled = media->Processor().EchoEnabled();
    mode = media->Processor().EchoMode();
    return 0;
}

int VqeApi::SetAGCStatus(bool enable, int mode) {
    std::lock_guard api(m_core.ApiMutex());
    MediaEngine* media = m_core.MediaOrFail();
    if (media == nullptr) return -1;
    if (mode < 0 || mode > kMaxAgcMode) return m_core.Fail(kInvalidArgument);
    auto frames = media->LockFrames();
    media->Processor().SetGainControl(enable, mode);
    return 0;
}

int VqeApi::GetAGCStatus(bool& enabled, int& mode) {
    std::lock_guard api(m_core.ApiMutex());
    MediaEngine* media = m_core.MediaOrFail();
    if (media == nullptr) return -1;
    auto frames = media->LockFrames();
    enabled = media->Processor().GainControlEnabled();
    mode = media->Processor().GainControlMode();
    return 0;
}

}  // namespace voicekit
