#include "cli/session_check.h"

#include "service/login.h"
#include "words/login_words.h"

namespace velmora {

bool session_refused(HeadlessCore& core, std::FILE* err) {
    const Settings settings = core.settings.get();
    if (settings.cookies.empty()) return false;
    const Account account = read_account(settings.hosts, settings.cookies);
    if (!account.answered || account.valid) return false;
    // Without it the service gives lower qualities and closes members' videos: the run goes on, but not silently.
    std::fprintf(err, "%s\n", kSessionExpired);
    return true;
}

}  // namespace velmora
