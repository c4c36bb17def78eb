/*
 * Serves the media server's person list, image upload and library refresh from a FakeService. Each
 * handler answers 401 unless the api_key query value equals the fixture's key. refreshes and
 * uploads read back the service's recorded requests rather than keeping counts of their own.
 * Handlers capture this, so the fixture must outlive the requests they answer.
 */
#include "support/media_server_fixture.h"

#include <utility>

#include "support/demo_catalogue.h"
#include "support/video_fixture.h"

namespace velmora {

MediaServerFixture::MediaServerFixture(FakeService& service, std::string key)
    : service_(service), key_(std::move(key)) {}

std::string MediaServerFixture::persons_answer(const std::vector<Person>& persons) {
    std::string items;
    for (const Person& person : persons) {
        if (!items.empty()) items += ",";
        items += "{\"Name\":" + json_text(person.name) +
                 ",\"ServerId\":\"5c8e0b0e\",\"Id\":" + json_text(person.id) +
                 ",\"Type\":\"Person\",\"ImageTags\":{},\"BackdropImageTags\":[]}";
    }
    // TotalRecordCount is the number of persons given, and ServerId is the same fixed text for
    // each.
    return "{\"Items\":[" + items + "],\"TotalRecordCount\":" + std::to_string(persons.size()) + "}";
}

std::string MediaServerFixture::persons_answer_reordered(const std::vector<Person>& persons) {
    std::string items;
    for (const Person& person : persons) {
        if (!items.empty()) items += ",";
        items += "{\"Type\":\"Person\",\"BackdropImageTags\":[],\"Id\":" + json_text(person.id) +
                 ",\"ImageTags\":{},\"Name\":" + json_text(person.name) + ",\"ServerId\":\"5c8e0b0e\"}";
    }
    // Same values as persons_answer, with TotalRecordCount before Items and the item fields
    // shuffled.
    return "{\"TotalRecordCount\":" + std::to_string(persons.size()) + ",\"Items\":[" + items + "]}";
}

bool MediaServerFixture::key_given(const RecordedRequest& request) const {
    // Compares the decoded query value with the key exactly.
    return query_value(request.target, "api_key") == key_;
}

void MediaServerFixture::serve_persons(const std::vector<Person>& persons) {
    // Wraps the generated list; serve_persons_text serves any text, broken or not.
    serve_persons_text(persons_answer(persons));
}

void MediaServerFixture::serve_persons_text(const std::string& answer) {
    service_.handle("GET", "/emby/Persons", [this, answer](const RecordedRequest& request) {
        if (!key_given(request))
            return FakeService::Answer{.status = 401, .body = "Access token is invalid or expired."};
        return FakeService::Answer{.body = answer, .content_type = "application/json"};
    });
}

void MediaServerFixture::accept_images(const std::vector<std::string>& ids, int status) {
    // One route per id; ids not listed here get no handler from this call.
    for (const std::string& id : ids) {
        service_.handle(
            "POST", "/emby/Items/" + id + "/Images/Primary", [this, status](const RecordedRequest& request) {
                if (!key_given(request))
                    return FakeService::Answer{.status = 401, .body = "Access token is invalid or expired."};
                return FakeService::Answer{.status = status};
            });
    }
}

void MediaServerFixture::accept_refresh() {
    service_.handle("POST", "/emby/Library/Refresh", [this](const RecordedRequest& request) {
        if (!key_given(request))
            return FakeService::Answer{.status = 401, .body = "Access token is invalid or expired."};
        return FakeService::Answer{.status = 204};
    });
}

int MediaServerFixture::refreshes() const {
    int count = 0;
    for (const RecordedRequest& request : service_.requests()) {
        // Only requests carrying the right key count, so rejected refreshes are left out.
        if (request.method == "POST" && request.path() == "/emby/Library/Refresh" && key_given(request)) ++count;
    }
    return count;
}

std::vector<RecordedRequest> MediaServerFixture::uploads() const {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : service_.requests()) {
        // Every POST under /emby/Items/, with or without the key, in the order requests() lists
        // them.
        if (request.method == "POST" && request.path().rfind("/emby/Items/", 0) == 0)
            found.push_back(request);
    }
    return found;
}

}  // namespace velmora
