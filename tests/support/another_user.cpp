/*
 * Runs a test body under the unprivileged nobody ids in a forked child when the test runs as root,
 * after opening every folder under the given one to all users.
 */
#include "support/another_user.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace velmora {

int as_another_user(const std::string& folder, const std::function<int()>& body) {
    if (::geteuid() != 0) return body();
    constexpr uid_t kNobody = 65534;
    std::error_code error;
    std::filesystem::permissions(folder, std::filesystem::perms::all, error);
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error)) std::filesystem::permissions(it->path(), std::filesystem::perms::all, error);
    }
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        // Exit code 255 marks a failed id change and is reported as -3, so a body that itself
        // returns 255 reads the same way.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    // The result is -2 when the wait fails or the child ended by a signal.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -2;
    return WEXITSTATUS(status) == 255 ? -3 : WEXITSTATUS(status);
}

}  // namespace velmora
