#include "pipeline/season_cache.h"

#include <utility>

namespace velmora {
namespace {

// Long enough for a batch's episodes to be queued one after another; short enough that a season read for a
// later batch shows the episodes published since.
constexpr auto kKeepFor = std::chrono::minutes(2);

}  // namespace

std::shared_ptr<const Video> SeasonCache::find(const std::string& episode_key) {
    std::lock_guard lock(mutex_);
    if (!season_ || std::chrono::steady_clock::now() - read_at_ > kKeepFor || !episodes_.contains(episode_key)) {
        return nullptr;
    }
    return season_;
}

void SeasonCache::keep(std::shared_ptr<const Video> season) {
    std::set<std::string> episodes;
    for (const VideoPart& part : season->parts) episodes.insert("ep" + part.episode_id);
    std::lock_guard lock(mutex_);
    season_ = std::move(season);
    episodes_ = std::move(episodes);
    read_at_ = std::chrono::steady_clock::now();
}

}  // namespace velmora
