/*
 * Gives logs a fixed mask for a secret, or empty text.
 */
#include "trace/password_mask.h"

std::string MaskPassword(const std::string& secret) {
    return secret.empty() ? std::string() : std::string("********");
}
