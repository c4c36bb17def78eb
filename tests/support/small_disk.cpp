/*
 * Mounts a tmpfs of the given size over a folder, or records the strerror text when mount fails;
 * unmount and the destructor detach it, and fill writes whole pages to one file until the kernel
 * refuses.
 */
#include "support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace velmora {

SmallDisk::SmallDisk(std::string folder, std::size_t size) : folder_(std::move(folder)) {
    const std::string options = "size=" + std::to_string(size);
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        problem_ = "no tmpfs could be mounted over " + folder_ + " (" + std::strerror(errno) + ")";
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() { unmount(); }

void SmallDisk::unmount() {
    // MNT_DETACH is a lazy unmount, so it succeeds even while a test still holds a file open on
    // the disk; clearing mounted_ stops the destructor from unmounting a second time.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    mounted_ = false;
}

bool SmallDisk::fill() const {
    const int fd = ::open((folder_ + "/.filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    int error = 0;
    // Whole pages, so that no page is left with room in it.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // errno is taken right after the failing write, before close can change it; only ENOSPC counts
    // as a full disk.
    error = errno;
    ::close(fd);
    return error == ENOSPC;
}

}  // namespace velmora
