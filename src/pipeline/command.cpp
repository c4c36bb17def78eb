/*
 * Runs a program through posix_spawnp with empty input and with output and error both written into
 * one pipe, then reads that pipe to its end and waits for the exit. The small owner classes close
 * the pipe ends and destroy the spawn objects on every early return, so each failed step just
 * returns the default result. Output is kept whole in the result and also handed, chunk by chunk,
 * to the optional handler, which can stop the reading. program_found walks PATH on its own to tell
 * beforehand whether such a start could find the program.
 */
#include "pipeline/command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Passed to posix_spawnp so the child inherits this process's environment unchanged.
extern char** environ;

namespace velmora {
namespace {

// Owns one descriptor; -1 means none, so reset after reset, or the destructor after reset, closes
// nothing twice.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// ok_ records whether init succeeded, so destroy only ever runs on an initialised object.
class SpawnActions {
public:
    SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

class SpawnAttributes {
public:
    SpawnAttributes() { ok_ = posix_spawnattr_init(&attributes_) == 0; }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() {
        if (ok_) posix_spawnattr_destroy(&attributes_);
    }
    bool ok() const { return ok_; }
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

// A wait cut short by a signal is retried; any other wait error, or an end by signal, gives -1, as
// CommandResult's exit_code expects.
int wait_for_exit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& arguments, const OutputHandler& handler) {
    CommandResult result;
    if (arguments.empty() || arguments.front().empty()) return result;

    int ends[2];
    // Close-on-exec keeps both ends out of the child; the dup2 actions give it copies on 1 and 2,
    // which do not inherit that flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) return result;
    FileDescriptor read_end(ends[0]);
    FileDescriptor write_end(ends[1]);

    SpawnActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok()) return result;
    // The child sees an empty input, the pipe as output and error, and none of our other files or sockets
    // (transfers running at the same time must not leak into it).
    if (posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), STDOUT_FILENO) != 0 ||
        posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), STDERR_FILENO) != 0 ||
        posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1) != 0) {
        return result;
    }
    // Signals as a fresh program expects them, whatever our threads block or ignore.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // SIGPIPE returns to its default in the child, so a program writing after the handler stopped
    // reading is ended by it.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(attributes.get(), &none);
    posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers borrow the strings in arguments, which outlive the spawn; the final null ends
    // the list for exec.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], actions.get(), attributes.get(), argv.data(), environ) != 0) return result;
    result.started = true;
    // Our copy of the write end must go now: while it is open, read never sees end of file and the
    // loop below never ends.
    write_end.reset();

    // Read until the program closes its end, so it never blocks on a full pipe.
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero is end of file; any error but an interrupted read also ends the reading, keeping
        // what came so far.
        if (n <= 0) break;
        const std::string_view chunk(buffer, static_cast<std::size_t>(n));
        result.output.append(chunk);
        if (handler && handler(chunk)) break;
    }
    // Closed before waiting, so a program still writing gets a broken pipe instead of blocking
    // forever on a full pipe.
    read_end.reset();
    result.exit_code = wait_for_exit(pid);
    return result;
}

bool program_found(const std::string& program) {
    if (program.empty()) return false;
    // A name with a slash is taken as a path and not looked up, as posix_spawnp does.
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // An empty entry stands for the current folder: PATH "/usr/bin:" tries "/usr/bin/prog" and
        // then "./prog".
        const std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace velmora
