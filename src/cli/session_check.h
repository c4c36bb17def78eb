#pragma once
// Whether the stored session still stands, asked before velmora-cli fetches anything with it.
#include <cstdio>

#include "pipeline/headless_core.h"

namespace velmora {

// True when the service refused the stored session; then says so on err. No session, or no answer, is no
// verdict: nothing is said and the session is kept as it is.
bool session_refused(HeadlessCore& core, std::FILE* err);

}  // namespace velmora
