#include "service/media_server.h"

#include <algorithm>

#include "foundation/json.h"
#include "foundation/text.h"
#include "library/whole_file.h"
#include "net/http_client.h"
#include "net/url_parts.h"
#include "service/portraits.h"

namespace velmora {
namespace {

std::string base_of(const MediaServer& server) {
    std::string base = server.address;
    if (base.empty() || base.back() != '/') base += '/';
    return base;
}

std::string key_query(const MediaServer& server) {
    return "?api_key=" + percent_encoded(server.key);
}

// An identifier from the server becomes a path segment: only the characters identifiers are made of are
// taken, so a hostile list cannot point an upload at another address of the server.
bool usable_id(const std::string& id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

bool success(long status) {
    return status >= 200 && status < 300;
}

}  // namespace

std::optional<std::vector<Person>> parse_persons(const std::string& json_text) {
    Json document;
    if (!document.parse(json_text)) return std::nullopt;
    if (document.serialize_at("Items").empty() || document.serialize_at("Items").front() != '[')
        return std::nullopt;
    std::vector<Person> persons;
    const std::size_t count = document.count("Items");
    for (std::size_t i = 0; i < count; ++i) {
        const std::string at = "Items[" + std::to_string(i) + "]";
        persons.push_back({document.get_text(at + ".Name"), document.get_text(at + ".Id")});
    }
    return persons;
}

std::optional<std::vector<Person>> fetch_persons(const MediaServer& server) {
    const HttpResponse response = http_send({.url = base_of(server) + "emby/Persons" + key_query(server)});
    if (!response || !success(response.status)) return std::nullopt;
    return parse_persons(response.body);
}

long upload_person_image(const MediaServer& server, const std::string& person_id,
                         const std::string& jpeg_bytes) {
    if (!usable_id(person_id)) return 0;
    const HttpResponse response = http_send({
        .url = base_of(server) + "emby/Items/" + person_id + "/Images/Primary" + key_query(server),
        .method = 1,
        .header_lines = {"Content-Type: image/jpg"},
        .body = base64_encode(jpeg_bytes),
    });
    return response ? response.status : 0;
}

UploadCounts upload_person_images(const MediaServer& server, const UploadProgress& progress) {
    UploadCounts counts;
    const std::optional<std::vector<Person>> persons = fetch_persons(server);
    if (!persons) return counts;
    counts.list_read = true;
    for (const Person& person : *persons) {
        const std::string file = portrait_file(person.name);
        std::string bytes;
        UploadOutcome outcome = UploadOutcome::missing;
        long status = 0;
        if (!file.empty() && file_exists(file) && read_whole_file(file, bytes)) {
            status = upload_person_image(server, person.id, bytes);
            outcome = success(status) ? UploadOutcome::uploaded : UploadOutcome::refused;
        }
        switch (outcome) {
            case UploadOutcome::uploaded:
                ++counts.uploaded;
                break;
            case UploadOutcome::missing:
                ++counts.missing;
                break;
            case UploadOutcome::refused:
                ++counts.refused;
                break;
        }
        if (progress) progress(person, outcome, status);
    }
    return counts;
}

}  // namespace velmora
