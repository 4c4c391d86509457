// The exit credential check against ACD_USERID_PASSWORD of "ACDConfig.mdb". UI thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "config/config_files.h"

namespace mox {

struct CredentialResult {
    int16_t userType = -1;   // -1: refused (no such user and password, or a database error)
    int16_t userKey = 0;
};

// Looks up the user type and key of the user ID and password. Both texts are bound as
// statement parameters, so no character in them changes the statement. The last matching
// row wins. Passwords are compared as stored by the master client and never logged.
CredentialResult CheckCredentials(const ConfigDatabases& config, std::string_view userId,
                                  std::string_view password);

}  // namespace mox
