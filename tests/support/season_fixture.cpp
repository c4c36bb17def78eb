/*
 * Plays a season catalogue through three FakeService handlers that all read one mutex-guarded
 * Shared block. Tests fill that block with serve_season and the refuse_ calls, and each request
 * finds its season by season id, episode or media number and builds its JSON from the DemoSeason
 * held at that moment. The handlers own a copy of the shared pointer and take the lock per
 * request, so a season served again is seen by the next request. The stream answer reuses the
 * ordinary video fixtures, rewritten into the PGC envelope, with clip marks spliced in and the cid
 * and base address filled in per request.
 */
#include "support/season_fixture.h"

#include "foundation/text.h"
#include "support/video_fixture.h"

namespace velmora {
namespace {

// Every answer here is JSON with this content type; json_answer copies it and sets only the body.
const FakeService::Answer kJson{.content_type = "application/json; charset=utf-8"};

FakeService::Answer json_answer(std::string body) {
    FakeService::Answer answer = kJson;
    answer.body = std::move(body);
    return answer;
}

// A refusal carries the code and message with a null result, e.g. refusal_body(-404, m) gives
// {"code":-404,"message":<m quoted by json_text>,"result":null}.
std::string refusal_body(int code, const std::string& message) {
    return "{\"code\":" + std::to_string(code) + ",\"message\":" + json_text(message) + ",\"result\":null}";
}

// Duration goes out in milliseconds (seconds 24 gives 24000), and vid and the link are built from
// cid and ep_id, so an episode needs only its numbers to produce a full object.
std::string episode_object(const DemoEpisode& episode, long long pub_time, const std::string& base) {
    return "{\"aid\":" + std::to_string(episode.aid) + ",\"badge\":\"\",\"bvid\":" + json_text(episode.bvid) +
           ",\"cid\":" + std::to_string(episode.cid) + ",\"cover\":\"" + base + "/pictures/cover.jpg\"" +
           ",\"dimension\":{\"height\":48,\"rotate\":0,\"width\":64},\"duration\":" +
           std::to_string(episode.seconds * 1000) +
           ",\"from\":\"bangumi\",\"id\":" + std::to_string(episode.ep_id) +
           ",\"link\":\"https://www.bilibili.com/bangumi/play/ep" + std::to_string(episode.ep_id) +
           "\",\"long_title\":" + json_text(episode.long_title) +
           ",\"pub_time\":" + std::to_string(pub_time) +
           ",\"share_copy\":\"\",\"status\":2,\"title\":" + json_text(episode.title) + ",\"vid\":\"vupload_" +
           std::to_string(episode.cid) + "\"}";
}

// The season of an episode, or the season itself; none for numbers it does not know.
const DemoSeason* find_season(const std::map<long long, DemoSeason>& seasons, const std::string& season_id,
                              const std::string& ep_id) {
    // Seasons are tried in ascending season id order, and the first match wins. An empty season_id
    // or ep_id never matches, so a request naming neither finds nothing. Within each season the
    // season_id is tested before its episodes.
    for (const auto& [id, season] : seasons) {
        if (!season_id.empty() && std::to_string(id) == season_id) return &season;
        for (const DemoEpisode& episode : season.episodes) {
            if (!ep_id.empty() && std::to_string(episode.ep_id) == ep_id) return &season;
        }
        // Trailers in extras also lead to their season, so a season request by a trailer's ep_id
        // answers with the whole season.
        for (const DemoEpisode& episode : season.extras) {
            if (!ep_id.empty() && std::to_string(episode.ep_id) == ep_id) return &season;
        }
    }
    return nullptr;
}

// A video's stream-list fixture in the PGC form: the body under "result", "success" as the message.
std::string pgc_stream_list(const std::string& video_form, const std::string& type) {
    // Only the envelope is rewritten: the video form's message/ttl/data opening becomes message
    // "success" and a "result" object that starts with type, is_preview, status and code, so
    // whatever the fixture had under data now sits under result.
    return replace_all(
        video_form, R"("message":"0","ttl":1,"data":{)",
        R"("message":"success","result":{"type":")" + type + R"(","is_preview":0,"status":2,"code":0,)");
}

// The episode's marks as the PGC stream answer lists them; empty when it has none.
std::string clip_info_list(const DemoSeason& season, const std::string& ep_id) {
    // Only regular episodes are searched, so a trailer or an episode without clips gives an empty
    // string, which the stream handler takes as no clip list.
    for (const DemoEpisode& episode : season.episodes) {
        if (std::to_string(episode.ep_id) != ep_id || episode.clips.empty()) continue;
        std::string list;
        for (const DemoClip& clip : episode.clips) {
            if (!list.empty()) list += ",";
            // std::to_string prints six decimals; the lambda trims trailing zeros and then a bare
            // point, so 90.5 becomes "90.500000" and then "90.5", and 90 becomes "90.000000", then
            // "90." and finally "90".
            const auto number = [](double seconds) {
                std::string text = std::to_string(seconds);
                text.erase(text.find_last_not_of('0') + 1);
                if (text.back() == '.') text.pop_back();
                return text;
            };
            // Any type other than CLIP_TYPE_OP gets the ending's toast text.
            list += R"({"materialNo":0,"start":)" + number(clip.start) + R"(,"end":)" + number(clip.end) +
                    R"(,"clipType":)" + json_text(clip.type) + R"(,"toastText":"即将跳过)" +
                    (clip.type == "CLIP_TYPE_OP" ? "片头" : "片尾") + R"("})";
        }
        return "[" + list + "]";
    }
    return {};
}

}  // namespace

// Each n from first to last inclusive yields one episode; first greater than last gives an empty
// list. The bvid pads n to seven digits, so n 12 gives "BV1Ep0000012".
std::vector<DemoEpisode> demo_episodes(int first, int last) {
    std::vector<DemoEpisode> episodes;
    for (int n = first; n <= last; ++n) {
        episodes.push_back(
            {.ep_id = 330000 + n,
             .cid = 9100 + n,
             .aid = 77000 + n,
             .bvid = "BV1Ep" + std::string(7 - std::to_string(n).size(), '0') + std::to_string(n),
             .title = std::to_string(n),
             .long_title = "第" + std::to_string(n) + "集的标题"});
    }
    return episodes;
}

std::string demo_season_answer(const DemoSeason& season, const std::string& base) {
    std::string episodes;
    // Episodes are published one week (604800 s) apart in list order, so with first_pub_time
    // 1700000000 the third is 1701209600; every trailer gets first_pub_time itself.
    long long pub_time = season.first_pub_time;
    for (const DemoEpisode& episode : season.episodes) {
        if (!episodes.empty()) episodes += ",";
        episodes += episode_object(episode, pub_time, base);
        pub_time += 7 * 86400;
    }
    std::string extras;
    for (const DemoEpisode& episode : season.extras) {
        if (!extras.empty()) extras += ",";
        extras += episode_object(episode, season.first_pub_time, base);
    }
    const std::string id = std::to_string(season.season_id);
    // The "section" key appears only when the season has trailers; the publish block, stat numbers
    // and total are the same for every season.
    return "{\"code\":0,\"message\":\"success\",\"ttl\":1,\"result\":{\"alias\":\"\",\"cover\":\"" + base +
           "/pictures/cover.jpg\",\"episodes\":[" + episodes +
           "],\"evaluate\":" + json_text(season.evaluate) +
           ",\"link\":\"https://www.bilibili.com/bangumi/media/md" + std::to_string(season.media_id) +
           "/\",\"media_id\":" + std::to_string(season.media_id) +
           ",\"publish\":{\"is_finish\":0,\"is_started\":1,\"pub_time\":\"2023-11-15 06:13:20\","
           "\"pub_time_show\":\"2023年11月15日06:13\"},\"rights\":{\"allow_download\":1,\"area_limit\":0},"
           "\"season_id\":" +
           id + ",\"season_title\":" + json_text(season.title) +
           (extras.empty() ? std::string()
                           : ",\"section\":[{\"episode_id\":0,\"episodes\":[" + extras +
                                 "],\"id\":1,\"title\":\"PV\",\"type\":1}]") +
           ",\"share_url\":\"https://www.bilibili.com/bangumi/play/ss" + id + "\",\"square_cover\":\"\"" +
           ",\"stat\":{\"coins\":1,\"danmakus\":2,\"favorites\":3,\"likes\":4,\"reply\":5,\"share\":6,"
           "\"views\":7}"
           ",\"status\":2,\"subtitle\":\"\",\"title\":" +
           json_text(season.title) + ",\"total\":-1,\"type\":" + std::to_string(season.type) + "}}";
}

SeasonFixture::SeasonFixture(FakeService& service) : service_(service) {
    // The handlers capture copies of the shared pointer and the base address, never this object,
    // so they keep working on the same Shared block after the fixture itself is destroyed.
    const auto shared = shared_;
    const std::string base = service_.base_url();
    service_.handle("GET", "/pgc/view/web/season", [shared, base](const RecordedRequest& request) {
        std::lock_guard lock(shared->mutex);
        // A season_id or ep_id in the query selects the season. An unknown one gets -404, and a
        // season refused through refuse_season answers its stored code and message instead.
        const DemoSeason* season = find_season(shared->seasons, query_value(request.target, "season_id"),
                                               query_value(request.target, "ep_id"));
        if (season == nullptr) return json_answer(refusal_body(-404, "啥都木有"));
        if (const auto refused = shared->season_refusals.find(season->season_id);
            refused != shared->season_refusals.end()) {
            return json_answer(refusal_body(refused->second.first, refused->second.second));
        }
        return json_answer(demo_season_answer(*season, base));
    });
    service_.handle("GET", "/pgc/review/user", [shared](const RecordedRequest& request) {
        std::lock_guard lock(shared->mutex);
        // The first season in id order whose media_id equals the query's value answers. new_ep
        // names the last regular episode, or 0 for a season without episodes.
        for (const auto& [id, season] : shared->seasons) {
            if (std::to_string(season.media_id) != query_value(request.target, "media_id")) continue;
            return json_answer(
                "{\"code\":0,\"message\":\"success\",\"result\":{\"media\":{\"areas\":[{\"id\":2,"
                "\"name\":\"日本\"}],\"cover\":\"\",\"media_id\":" +
                std::to_string(season.media_id) + ",\"new_ep\":{\"id\":" +
                std::to_string(season.episodes.empty() ? 0 : season.episodes.back().ep_id) +
                "},\"season_id\":" + std::to_string(id) + ",\"title\":" + json_text(season.title) +
                ",\"type\":" + std::to_string(season.type) + ",\"type_name\":\"番剧\"}}}");
        }
        return json_answer(refusal_body(-404, "啥都木有"));
    });
    // The three fixture files are read and rewritten once, at construction: DASH for the current
    // and the older form, MP4 for the single-file one.
    const std::string dash = pgc_stream_list(service_data_file("playurl_dash.json"), "DASH");
    const std::string current = pgc_stream_list(service_data_file("playurl_current.json"), "DASH");
    const std::string single = pgc_stream_list(service_data_file("playurl_single.json"), "MP4");
    service_.handle("GET", "/pgc/player/web/playurl",
                    [shared, dash, current, single, base](const RecordedRequest& request) {
                        std::lock_guard lock(shared->mutex);
                        const std::string ep_id = query_value(request.target, "ep_id");
                        const std::string cid = query_value(request.target, "cid");
                        // Only ep_id locates the season; cid is not checked against the episode
                        // and is only substituted into the answer.
                        const DemoSeason* season = find_season(shared->seasons, {}, ep_id);
                        if (season == nullptr) return json_answer(refusal_body(-404, "啥都木有"));
                        if (const auto refused = shared->stream_refusals.find(season->season_id);
                            refused != shared->stream_refusals.end()) {
                            return json_answer(refusal_body(refused->second.first, refused->second.second));
                        }
                        // fnval 4048 picks the current form, 16 the older DASH form and 1 the
                        // single MP4; any other value, a missing one included, gets -400.
                        const std::string fnval = query_value(request.target, "fnval");
                        const std::string& form = fnval == "4048" ? current
                                                  : fnval == "16" ? dash
                                                  : fnval == "1"  ? single
                                                                  : "";
                        if (form.empty()) return json_answer(refusal_body(-400, "请求错误"));
                        const std::string clips = clip_info_list(*season, ep_id);
                        // The clip list goes in as the first member of result, so the rest of the
                        // fixture keeps its order.
                        const std::string body = clips.empty() ? form
                                                               : replace_all(form, R"("result":{)",
                                                                             R"("result":{"clip_info_list":)" + clips + ",");
                        // {{cid}} takes the requested cid verbatim, and {{base}} takes the service
                        // address captured at construction.
                        return json_answer(replace_all(replace_all(body, "{{cid}}", cid), "{{base}}", base));
                    });
}

void SeasonFixture::serve_season(DemoSeason season) {
    std::lock_guard lock(shared_->mutex);
    // insert_or_assign replaces a season with the same id wholesale, which is how a test adds
    // episodes to a served season. Refusals live in their own maps and survive this.
    shared_->seasons.insert_or_assign(season.season_id, std::move(season));
}

void SeasonFixture::refuse_season(long long season_id, int code, const std::string& message) {
    std::lock_guard lock(shared_->mutex);
    // A later call for the same season id replaces the stored code and message. The season need
    // not be served yet, because the map is keyed by id alone.
    shared_->season_refusals.insert_or_assign(season_id, std::pair{code, message});
}

void SeasonFixture::refuse_streams(long long season_id, int code, const std::string& message) {
    std::lock_guard lock(shared_->mutex);
    // This refusal is checked only after the season is found, so it has no effect for an ep_id
    // that no season lists.
    shared_->stream_refusals.insert_or_assign(season_id, std::pair{code, message});
}

std::vector<std::string> SeasonFixture::asked_stream_episodes() const {
    std::vector<std::string> asked;
    // Reads the service's request list rather than Shared, so no lock is taken. Every recorded
    // request at that path counts, whatever it was answered.
    for (const RecordedRequest& request : service_.requests()) {
        if (request.path() == "/pgc/player/web/playurl")
            asked.push_back(query_value(request.target, "ep_id"));
    }
    return asked;
}

void serve_season_files(FakeService& service, const DemoSeason& season, const DemoMedia& media) {
    // One cover file serves every season; only regular episodes get their parts served, not the
    // trailers in extras.
    service.answer("GET", "/pictures/cover.jpg",
                   {.body = service_data_file("cover.jpg"), .content_type = "image/jpeg"});
    for (const DemoEpisode& episode : season.episodes) serve_demo_part(service, episode.cid, media);
}

}  // namespace velmora
