// The wallboard requests 24 to 35 of the request service, handed to the wallboard operations.
#pragma once

#include "requests/exchange_service.h"
#include "wallboard/wallboards.h"

namespace mox {

// The operation of the request's ID with its body; 1 for an ID outside 24..35.
int RunWallboardRequest(Wallboards& wb, const RequestRecord& rec);

}  // namespace mox
