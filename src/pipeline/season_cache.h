#pragma once
// The season its episodes were last read from, kept for a while: the episodes of a batch (or a subscription's
// check) each take that one season, parsed once, rather than read, parse and hold it again, so reads, memory and
// the store grow with the episodes and not with their square.
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "library/video.h"

namespace velmora {

class SeasonCache {
  public:
    // The season read within the last minutes that lists the episode ("ep" and its number); null otherwise.
    std::shared_ptr<const Video> find(const std::string& episode_key);
    // The season just read, in place of the one kept before.
    void keep(std::shared_ptr<const Video> season);

  private:
    std::mutex mutex_;
    std::shared_ptr<const Video> season_;
    std::set<std::string> episodes_;
    std::chrono::steady_clock::time_point read_at_;
};

}  // namespace velmora
