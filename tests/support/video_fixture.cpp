/*
 * Registers fake-service handlers that play the video service's details endpoint, video pages,
 * stream lists and pictures, building answers from test data files with "{{base}}" and "{{cid}}"
 * filled in. Details answers and the lookup pause live in a mutex-guarded Shared object that
 * handlers reach only through weak_ptr. serve_video chains the other serve_ calls for one details
 * file, and asked_stream_cids reads back what the fake service recorded.
 */
#include "support/video_fixture.h"

#include <sstream>

#include "foundation/json.h"
#include "foundation/text.h"
#include "support/read_bytes.h"

namespace velmora {
namespace {

std::string trailing_newline_cut(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

std::string service_data_file(const std::string& name) {
    return read_bytes(std::string(VELMORA_TEST_DATA) + "/service/" + name);
}

std::string query_value(const std::string& target, const std::string& key) {
    const auto question = target.find('?');
    if (question == std::string::npos) return {};
    std::istringstream pairs(target.substr(question + 1));
    // Returns the first pair whose name matches; a bare key, as "x" in "/p?x", gives empty just
    // like a missing one, and no percent-decoding is done.
    for (std::string pair; std::getline(pairs, pair, '&');) {
        const auto equals = pair.find('=');
        if (pair.substr(0, equals) == key)
            return equals == std::string::npos ? std::string() : pair.substr(equals + 1);
    }
    return {};
}

VideoFixture::VideoFixture(FakeService& service) : service_(service) {
    // Once the fixture is destroyed lock() fails, and every request gets the default not-found
    // body.
    std::weak_ptr<Shared> shared = shared_;
    service_.handle("GET", "/x/web-interface/view", [shared](const RecordedRequest& request) {
        FakeService::Answer answer{.body = R"({"code":-404,"message":"啥都木有","ttl":1})",
                                   .content_type = "application/json; charset=utf-8"};
        if (auto state = shared.lock()) {
            std::lock_guard lock(state->mutex);
            answer.pause = state->lookup_pause;
            auto it = state->details.find(query_value(request.target, "bvid"));
            if (it != state->details.end()) answer.body = it->second;
            // The endpoint takes the aid in the place of the BV identifier.
            if (const std::string aid = query_value(request.target, "aid"); !aid.empty()) {
                // Each stored answer is parsed and its data.aid compared as serialized text; when
                // several match, the last in bvid order wins, and an aid match overrides a bvid
                // match in the same request.
                for (const auto& [bvid, details] : state->details) {
                    Json document;
                    document.parse(details);
                    if (document.serialize_at("data.aid") == aid) answer.body = details;
                }
            }
        }
        return answer;
    });
}

ServiceHosts VideoFixture::hosts() const {
    const std::string base = service_.base_url();
    return ServiceHosts{base, base, base, base, base, ApiForm::Original, 0};
}

std::string VideoFixture::file(const std::string& name) const {
    return replace_all(service_data_file(name), "{{base}}", service_.base_url());
}

void VideoFixture::serve_page(const std::string& id, const std::string& details_answer,
                              const PageForm& form) {
    Json details;
    details.parse(details_answer);
    Json data = details.get_object("data");
    // The state's bvid and videoData take the other identifier while aid and the title still come
    // from the unchanged details, giving a page for one video that describes another.
    if (form.state_bvid) data.set_text("bvid", *form.state_bvid);

    std::string tags;
    for (std::size_t i = 0; i < form.tags.size(); ++i) {
        if (i) tags += ",";
        tags +=
            R"({"tag_id":)" + std::to_string(i + 1) + R"(,"tag_name":")" + form.tags[i] + R"(","cover":""})";
    }
    // Values are spliced in as serialized JSON, so bvid keeps its quotes and aid and mid stay
    // numbers.
    const std::string state = R"({"aid":)" + details.serialize_at("data.aid") + R"(,"bvid":)" +
                              data.serialize_at("bvid") + R"(,"p":1,"videoData":)" + data.serialize() +
                              R"(,"tags":[)" + tags + R"(],"upData":{"mid":)" +
                              details.serialize_at("data.owner.mid") + "}}";
    const std::string line =
        replace_all(trailing_newline_cut(service_data_file("state_line.txt")), "{{state}}", state);
    std::string lines;
    for (int i = 0; i < form.state_lines; ++i) lines += line + "\n";
    std::string page =
        replace_all(service_data_file("video_page.html"), "{{title}}", details.get_text("data.title"));
    page = replace_all(page, "{{state_lines}}", lines);
    // The pause is copied once under the lock when the page is registered, so a later
    // pause_lookups does not slow a page already served.
    std::chrono::milliseconds pause{0};
    {
        std::lock_guard lock(shared_->mutex);
        pause = shared_->lookup_pause;
    }
    service_.answer("GET", "/video/" + id, {.body = page, .content_type = "text/html; charset=utf-8", .pause = pause});
}

void VideoFixture::serve_details(const std::string& id, const std::string& answer) {
    std::lock_guard lock(shared_->mutex);
    shared_->details[id] = answer;
}

void VideoFixture::serve_stream_lists() {
    const std::string dash = file("playurl_dash.json");
    const std::string single = file("playurl_single.json");
    service_.handle("GET", "/x/player/playurl", [dash, single](const RecordedRequest& request) {
        const std::string cid = query_value(request.target, "cid");
        FakeService::Answer answer{.body = R"({"code":-400,"message":"请求错误","ttl":1})",
                                   .content_type = "application/json; charset=utf-8"};
        // fnval=16 is checked before platform=html5, so a request carrying both gets the dash
        // form; any other request gets the -400 body.
        if (query_value(request.target, "fnval") == "16")
            answer.body = replace_all(dash, "{{cid}}", cid);
        else if (query_value(request.target, "platform") == "html5")
            answer.body = replace_all(single, "{{cid}}", cid);
        return answer;
    });
}

FakeService::Handler VideoFixture::current_stream_list() const {
    // The file is read once when the handler is made and captured by value; each call only
    // substitutes the cid.
    return [answer = file("playurl_current.json")](const RecordedRequest& request) {
        FakeService::Answer reply{.body = R"({"code":-400,"message":"请求错误","ttl":1})",
                                  .content_type = "application/json; charset=utf-8"};
        if (query_value(request.target, "fnval") == "4048") {
            reply.body = replace_all(answer, "{{cid}}", query_value(request.target, "cid"));
        }
        return reply;
    };
}

void VideoFixture::serve_pictures() {
    const std::string cover = cover_bytes();
    const std::string portrait = portrait_bytes();
    service_.answer("GET", "/pictures/cover.jpg", {.body = cover, .content_type = "image/jpeg"});
    for (const char* name : {"owner", "owner2", "staff1", "staff2"}) {
        service_.answer("GET", std::string("/pictures/") + name + ".jpg",
                        {.body = portrait, .content_type = "image/jpeg"});
    }
}

std::string VideoFixture::serve_video(const std::string& details_file) {
    const std::string details = file(details_file);
    Json document;
    document.parse(details);
    // serve_page reads the pause now, so pause_lookups must come before serve_video for the page
    // to be slow; the details handler reads it per request.
    const std::string bvid = document.get_text("data.bvid");
    serve_page(bvid, details);
    serve_details(bvid, details);
    serve_stream_lists();
    serve_pictures();
    return details;
}

std::string VideoFixture::cover_bytes() const {
    return service_data_file("cover.jpg");
}
std::string VideoFixture::portrait_bytes() const {
    return service_data_file("face.jpg");
}

std::vector<std::string> VideoFixture::asked_stream_cids() const {
    std::vector<std::string> cids;
    for (const RecordedRequest& request : service_.requests()) {
        // Only the path is compared, so requests at any other path are not counted, whatever their
        // query.
        if (request.path() == "/x/player/playurl") cids.push_back(query_value(request.target, "cid"));
    }
    return cids;
}

}  // namespace velmora
