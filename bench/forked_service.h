#pragma once
// A fake service in a process of its own, for the whole-program benchmarks: the service's answers and threads stay
// out of the measured process, so its memory figures are the program's own. The service's process is not the
// benchmark's child (it is forked twice), so a /usr/bin/time around the benchmark does not count its peak either.
#include <fcntl.h>  // O_CLOEXEC
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "support/fake_service.h"

namespace velmora {

class ForkedService {
  public:
    // What the child runs: it sets the service's answers, then calls `serve`, which reports the address and
    // returns only when the ForkedService is destroyed; fixtures on the setup's stack live as long as the service.
    using Setup = std::function<void(FakeService& service, const std::function<void()>& serve)>;

    // Forks at once, before the benchmark starts any thread of its own.
    explicit ForkedService(const Setup& setup) {
        int report[2];
        int hold[2];
        if (pipe2(report, O_CLOEXEC) != 0 || pipe2(hold, O_CLOEXEC) != 0) return;
        const pid_t child = fork();
        if (child < 0) return;
        if (child == 0) {
            close(report[0]);
            close(hold[1]);
            if (fork() == 0) run_child(setup, report[1], hold[0]);
            _exit(0);
        }
        close(report[1]);
        close(hold[0]);
        waitpid(child, nullptr, 0);
        hold_ = hold[1];
        for (char c = 0; read(report[0], &c, 1) == 1 && c != '\n';) base_url_ += c;
        close(report[0]);
    }
    // The service ends when it reads the end of the hold pipe.
    ~ForkedService() {
        if (hold_ >= 0) close(hold_);
    }
    ForkedService(const ForkedService&) = delete;
    ForkedService& operator=(const ForkedService&) = delete;

    // "http://127.0.0.1:PORT"; empty when the service did not start.
    const std::string& base_url() const { return base_url_; }

  private:
    [[noreturn]] static void run_child(const Setup& setup, int report, int hold) {
        FakeService service;
        setup(service, [&service, report, hold] {
            const std::string line = service.base_url() + "\n";
            if (write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
            close(report);
            char byte = 0;
            while (read(hold, &byte, 1) > 0) {
            }
        });
        _exit(0);
    }

    int hold_ = -1;
    std::string base_url_;
};

}  // namespace velmora
