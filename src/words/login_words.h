#pragma once
// What a session the service no longer accepts reads as, the same in the window and on velmora-cli's terminal.

namespace velmora {

inline constexpr const char* kSessionExpired = "登录已失效,请重新登录";

}  // namespace velmora
