#pragma once

namespace voicekit {

// Error numbers that LastError reports after an operation answered a
// negative result. Callers rely only on the value of kInvalidPacketSize;
// the others are for logs and tests.
enum ErrorCode : int {
    kNoError = 0,
    kNotInitialized = 8001,
    kChannelNotValid = 8002,
    kInvalidArgument = 8003,
    kNotSupportedYet = 8004,  // an option the kit does not have (compressed recording)
    kSocketError = 8005,
    kPortUnavailable = 8006,
    kCodecNotValid = 8007,
    kPayloadTypeNotValid = 8008,
    kTooManyChannels = 8009,
    kInvalidPacketSize = 8010,       // the send codec cannot take that packet size
    kAudioDeviceUnavailable = 8011,  // no sound device: the kit runs on the null device
    kFileError = 8012,
    kNotListening = 8013,
    kNotSending = 8014,
    kDestinationNotSet = 8015,
    kInterfacesStillHeld = 8016,
    kAudioDeviceError = 8017,
};

}  // namespace voicekit
