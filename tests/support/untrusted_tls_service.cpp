#include "support/untrusted_tls_service.h"

#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace velmora {

namespace {

// Runs a program with its arguments (no shell), its output discarded; true when it exits with 0.
bool run_quietly(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and errors go to /dev/null, so openssl's progress text stays out of the test
    // log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    int status = 0;
    // waitpid is retried when a signal interrupts it; without a completed wait the exit status
    // would be unknown.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

UntrustedTlsService::UntrustedTlsService() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-tls-XXXXXX").string();
    if (const char* made = ::mkdtemp(pattern.data())) folder_ = made;
    const std::string cert = folder_ + "/cert.pem";
    const std::string key = folder_ + "/key.pem";
    if (folder_.empty() ||
        !run_quietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                      "subjectAltName=IP:127.0.0.1"})) {
        return;
    }
    server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    if (!server_->is_valid()) return;
    server_->Get(".*", [this](const httplib::Request&, httplib::Response& response) {
        ++answered_;
        response.set_content(kBody, "text/plain");
    });
    // Binding before the thread starts gives the constructor its port synchronously; zero or less
    // means nothing was bound.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return;
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        // Set even when listening ends at once, so the wait below cannot spin forever.
        listen_ended_ = true;
    });
    // A stop() that comes before the server runs is lost and would leave it in accept() for good.
    while (!server_->is_running() && !listen_ended_) std::this_thread::yield();
}

UntrustedTlsService::~UntrustedTlsService() {
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
    std::error_code error;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
}

std::string UntrustedTlsService::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

}  // namespace velmora
