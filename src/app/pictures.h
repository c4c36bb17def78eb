#pragma once
// The program's own pictures, as PNG bytes built into the program (drawn in resources/sources).
#include <string_view>

namespace velmora {

std::string_view expired_code_picture();  // shown in place of a login code that can no longer be used
std::string_view badge_member_picture();  // the title bar's badge of an account with membership
std::string_view badge_none_picture();    // ... and without

}  // namespace velmora
