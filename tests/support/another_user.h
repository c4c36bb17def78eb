#pragma once
// A part of a test run as another user, for files the test's own user may read where the program's user may
// not. Run as root, the body runs in a child process under the unprivileged "nobody" ids, with every folder
// under the given one opened to it; run as anyone else, the test's own user already lacks the permissions, and
// the body runs here.
#include <functional>
#include <string>

namespace velmora {

// The body's result (0: every check held), or a negative number when the child could not be made or changed.
int as_another_user(const std::string& folder, const std::function<int()>& body);

}  // namespace velmora
