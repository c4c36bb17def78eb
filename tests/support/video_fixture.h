#pragma once
// The video service's answers that the details page and the queueing of downloads read, played by a
// FakeService: video pages with the state line and tag list, details answers, both stream-list forms,
// pictures. Answers come from tests/data/service, with "{{base}}" standing for the fake service's address.
//
//   FakeService service;
//   VideoFixture video(service);
//   set_service_hosts(video.hosts());
//   video.serve_video("view_three_parts.json");          // page, details answer, stream lists, pictures
//   video.serve_page("BV1Ab411c7Xy", details, {.state_lines = 2});  // a page the program must not trust
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/service_hosts.h"
#include "support/fake_service.h"

namespace velmora {

class VideoFixture {
  public:
    struct PageForm {
        int state_lines = 1;                    // copies of the state line on the page: 0, 1 or more
        std::optional<std::string> state_bvid;  // another identifier in the state: a page of another video
        std::vector<std::string> tags = {"动画", "测试"};
    };

    explicit VideoFixture(FakeService& service);

    // Every host of the service at the fake service's address.
    ServiceHosts hosts() const;
    // A file of tests/data/service as text, "{{base}}" replaced by the fake service's address.
    std::string file(const std::string& name) const;

    // The page of the video at /video/<id> (id as the request will carry it); the state object holds the
    // details answer's "data" as "videoData", and the tag list.
    void serve_page(const std::string& id, const std::string& details_answer, const PageForm& form);
    void serve_page(const std::string& id, const std::string& details_answer) {
        serve_page(id, details_answer, {});
    }
    // The details endpoint's answer for ?bvid=<id>, and for ?aid= the aid in it; an identifier without one gets
    // the service's "not found".
    void serve_details(const std::string& id, const std::string& answer);
    // Each details answer and video page served from now on waits this long before it is sent: a service slow to
    // look videos up.
    void pause_lookups(std::chrono::milliseconds pause) {
        std::lock_guard lock(shared_->mutex);
        shared_->lookup_pause = pause;
    }
    // The stream lists of every cid: the separate-streams form (fnval=16, playurl_dash.json) and the
    // single-file form (platform=html5, playurl_single.json), "{{cid}}" standing for the asked cid.
    void serve_stream_lists();
    // Today's stream list answer (playurl_current.json: 4K in H.265, 1080P in H.264, H.265 and AV1, the three
    // plain sounds and a Dolby one), "{{cid}}" standing for the asked cid; for serving at the signed path.
    FakeService::Handler current_stream_list() const;
    // /pictures/cover.jpg, owner.jpg, owner2.jpg, staff1.jpg and staff2.jpg; the portraits are one small
    // JPEG, the cover another.
    void serve_pictures();
    // The details fixture served whole: its page (by the identifier in it), details answer, stream lists and
    // pictures. Returns the details answer's text.
    std::string serve_video(const std::string& details_file);

    std::string cover_bytes() const;
    std::string portrait_bytes() const;
    // cid values asked from the stream-list endpoint, in order.
    std::vector<std::string> asked_stream_cids() const;

  private:
    FakeService& service_;
    struct Shared {
        std::mutex mutex;
        std::map<std::string, std::string> details;  // by bvid
        std::chrono::milliseconds lookup_pause{0};
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// The raw bytes of a file of tests/data/service; empty when it cannot be read.
std::string service_data_file(const std::string& name);
// The value of a query key in a request target ("/p?a=1&b=2", "b" gives "2"); empty when absent.
std::string query_value(const std::string& target, const std::string& key);

}  // namespace velmora
