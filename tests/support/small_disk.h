#pragma once
// A real full disk for tests: a small tmpfs mounted over a folder (which takes the privilege to mount; where
// there is none, the test says why and is skipped), and a filler that takes every byte left on it.
#include <string>

namespace velmora {

class SmallDisk {
  public:
    // Mounts a tmpfs of size bytes over folder, which must exist.
    SmallDisk(std::string folder, std::size_t size);
    ~SmallDisk();  // unmounts; what was written on it goes with it
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }  // why it could not be mounted
    // Writes a file until the file system refuses with ENOSPC; false when it never did.
    bool fill() const;
    void unmount();

  private:
    std::string folder_;
    std::string problem_;
    bool mounted_ = false;
};

}  // namespace velmora
