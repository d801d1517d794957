#include "password/os_version.h"

namespace {

constexpr int kOtherSystem = 11;

}  // namespace

// This system is none of the Windows versions that the codes below 11 name.
int GetOsVersionCode() {
    return kOtherSystem;
}
