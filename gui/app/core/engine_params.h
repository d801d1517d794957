/*
 * Names the parameter ids the program passes to the engine's SetConfig and GetConfig. The values
 * are not contiguous, so an id cannot be inferred from its neighbours.
 */
#pragma once

// Engine parameter ids that the program sets (SetConfig / GetConfig).
namespace engine_param {
inline constexpr int kBandwidth = 0;
inline constexpr int kVad = 1;
inline constexpr int kEchoMode = 2;
inline constexpr int kEchoCancellation = 3;
inline constexpr int kGainControl = 4;
inline constexpr int kCodecPreferences = 5;
// Port ranges are set as a first and a last id that are not adjacent: control 8 and 51, voice 16
// and 52.
inline constexpr int kControlPortFirst = 8;
inline constexpr int kUserAgent = 9;
inline constexpr int kVoicePortFirst = 16;
inline constexpr int kServerCheck = 21;
inline constexpr int kServerCheckPrefix = 22;
inline constexpr int kRealmCheck = 23;
inline constexpr int kRealm = 24;
inline constexpr int kMacAddress = 25;
inline constexpr int kSupportedToken = 32;
inline constexpr int kLanguage = 37;
inline constexpr int kRequireToken = 49;
inline constexpr int kControlPortLast = 51;
inline constexpr int kVoicePortLast = 52;
inline constexpr int kTraceOn = 54;
inline constexpr int kTraceFile = 55;
inline constexpr int kTraceLevel = 56;
inline constexpr int kCaptureFile = 57;
inline constexpr int kDelayVoice = 58;
inline constexpr int kScrambling = 59;
inline constexpr int kAnnexA = 61;
inline constexpr int kAnnexB = 62;
}  // namespace engine_param
