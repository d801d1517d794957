#pragma once

namespace voicekit {

// One voice kit instance. Create it, take the interfaces it offers
// (X::GetInterface), call VEBase::Init, and at the end Terminate, release
// every interface (the base last) and Delete the instance.
class VoiceEngine {
  public:
    static VoiceEngine* Create();
    // Deletes the instance and sets the pointer to null. Refuses (false, the
    // instance stays) while any interface is still held.
    static bool Delete(VoiceEngine*& engine);

  protected:
    VoiceEngine() = default;
    virtual ~VoiceEngine() = default;
};

// What every interface shares: a reference on the instance that Release gives
// back. Release answers the number of references to this interface still
// held, or -1 when none was held.
class VEInterface {
  public:
    virtual int Release() = 0;

  protected:
    virtual ~VEInterface() = default;
};

}  // namespace voicekit
