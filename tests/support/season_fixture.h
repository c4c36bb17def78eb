#pragma once
// Bangumi and film seasons, played by a FakeService in the shapes the service documents: the season answer at
// "/pgc/view/web/season" (by season_id or by the ep_id of any of its episodes), the media answer at
// "/pgc/review/user" (by media_id, naming the season), and the PGC stream list at "/pgc/player/web/playurl"
// (by ep_id and cid, its body under "result": DASH for fnval 16 or 4048, one MP4 for fnval 1, with the
// episode's opening and ending marks as "clip_info_list" when it has any). A season can
// be served again with more episodes: the next request sees them.
//
//   FakeService service;
//   VideoFixture videos(service);
//   SeasonFixture seasons(service);
//   seasons.serve_season({.episodes = demo_episodes(1, 3)});
//   serve_season_files(service, seasons.season(4501), media);  // streams, comments, cover of each episode
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/demo_catalogue.h"
#include "support/fake_service.h"

namespace velmora {

// An opening or ending mark of an episode's stream answer ("clip_info_list"): "CLIP_TYPE_OP" or "CLIP_TYPE_ED",
// seconds from start to end.
struct DemoClip {
    std::string type;
    double start = 0;
    double end = 0;
};

struct DemoEpisode {
    long long ep_id = 0;
    long long cid = 0;
    long long aid = 0;
    std::string bvid;
    std::string title;       // the short title: its number in the season ("1") or "正片"
    std::string long_title;  // may be empty
    long long seconds = 1;
    std::vector<DemoClip> clips{};  // listed in the episode's stream answer
};

struct DemoSeason {
    long long season_id = 4501;
    long long media_id = 28220001;
    std::string title = "演示番剧";
    int type = 1;  // 1 番剧, 2 电影 ...
    std::string evaluate = "一部演示用的番剧";
    long long first_pub_time = 1700000000;  // the first episode's; each next one a week later
    std::vector<DemoEpisode> episodes{};
    std::vector<DemoEpisode> extras{};  // a "section" of trailers, which is no episode
};

// Episodes first..last: ep_id 330000+n, cid 9100+n, aid 77000+n, title "n", long title "第n集的标题".
std::vector<DemoEpisode> demo_episodes(int first, int last);

// The season answer ("code" 0), its "cover" at base + "/pictures/cover.jpg".
std::string demo_season_answer(const DemoSeason& season, const std::string& base);

class SeasonFixture {
  public:
    explicit SeasonFixture(FakeService& service);

    // Serves (or serves anew) the season; answers for its episodes and media entry follow.
    void serve_season(DemoSeason season);
    // The season answers this code and message instead (-10403 "抱歉您所在地区不可观看！").
    void refuse_season(long long season_id, int code, const std::string& message);
    // The stream list of the season's episodes answers this code and message ("大会员专享限制").
    void refuse_streams(long long season_id, int code, const std::string& message);
    // ep_id of every stream-list request so far, in order.
    std::vector<std::string> asked_stream_episodes() const;

  private:
    FakeService& service_;
    struct Shared {
        std::mutex mutex;
        std::map<long long, DemoSeason> seasons;
        std::map<long long, std::pair<int, std::string>> season_refusals;
        std::map<long long, std::pair<int, std::string>> stream_refusals;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// The stream files and comment documents of each episode (as serve_demo_video serves a part's), and the
// cover.
void serve_season_files(FakeService& service, const DemoSeason& season, const DemoMedia& media);

}  // namespace velmora
