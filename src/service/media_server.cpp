/*
 * Talks to a media server of either flavour the header describes, using address and key settings
 * alone. ask_server is the single sending point: it adds the token header and the api_key query,
 * and retries at the root on a 404. Listing persons parses the "Items" array into name and id
 * pairs. upload_person_images walks that list and looks up each person's portrait file. It then
 * uploads the file and tallies each result into counts, failures and an optional progress
 * callback. Failed requests are turned into a ServerProblem holding the HTTP error or status.
 */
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

// Percent-encoded, so a key containing "&" or "=" cannot break the query.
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

// Sends the request to the path under "emby/", then at the root when that is not found.
HttpResponse ask_server(const MediaServer& server, const std::string& path, HttpRequest request) {
    // Quotes and backslashes are dropped from the header copy of the key, so the quoted Token
    // value stays one well-formed string.
    std::string key;
    for (const char c : server.key)
        if (c != '"' && c != '\\') key += c;
    request.header_lines.push_back("Authorization: MediaBrowser Token=\"" + key + "\"");
    HttpResponse response;
    // Stops at the first attempt that gets no response or a status other than 404. The root is
    // tried only after "emby/" gave a 404, and the last response is returned, including a second
    // 404.
    for (const char* prefix : {"emby/", ""}) {
        request.url = base_of(server) + prefix + path + key_query(server);
        response = http_send(request);
        if (!response || response.status != 404) break;
    }
    return response;
}

ServerProblem answer_problem(const HttpResponse& response) {
    // Status 0 when no response came at all, and the error then says why.
    return {.error = response.error, .status = response ? response.status : 0};
}

}  // namespace

std::optional<std::vector<Person>> parse_persons(const std::string& json_text) {
    Json document;
    if (!document.parse(json_text)) return std::nullopt;
    // "Items" must be a JSON array. A missing or non-array "Items" means this is not a person
    // list, while an empty array gives an empty vector.
    if (document.serialize_at("Items").empty() || document.serialize_at("Items").front() != '[')
        return std::nullopt;
    std::vector<Person> persons;
    const std::size_t count = document.count("Items");
    for (std::size_t i = 0; i < count; ++i) {
        const std::string at = "Items[" + std::to_string(i) + "]";
        // Missing Name or Id fields give empty strings. An empty id is later refused by usable_id
        // without any request.
        persons.push_back({document.get_text(at + ".Name"), document.get_text(at + ".Id")});
    }
    return persons;
}

namespace {

std::optional<std::vector<Person>> fetch_persons(const MediaServer& server, ServerProblem& problem) {
    const HttpResponse response = ask_server(server, "Persons", {});
    if (!response || !success(response.status)) {
        problem = answer_problem(response);
        return std::nullopt;
    }
    auto persons = parse_persons(response.body);
    // A 2xx answer whose body is no person list keeps the status and marks the list unreadable.
    if (!persons) problem = {.status = response.status, .unreadable_list = true};
    return persons;
}

}  // namespace

std::optional<std::vector<Person>> fetch_persons(const MediaServer& server) {
    ServerProblem problem;
    return fetch_persons(server, problem);
}

long upload_person_image(const MediaServer& server, const std::string& person_id,
                         const std::string& jpeg_bytes) {
    // Returns status 0 without sending, so upload_person_images counts the person as refused with
    // status 0.
    if (!usable_id(person_id)) return 0;
    const HttpResponse response = ask_server(server, "Items/" + person_id + "/Images/Primary",
                                             {.method = HttpMethod::Post,
                                              .header_lines = {"Content-Type: image/jpg"},
                                              .body = base64_encode(jpeg_bytes)});
    return response ? response.status : 0;
}

bool media_server_configured(const MediaServer& server) {
    return !server.address.empty() && !server.key.empty();
}

std::optional<ServerProblem> refresh_media_library(const MediaServer& server) {
    const HttpResponse response = ask_server(server, "Library/Refresh", {.method = HttpMethod::Post});
    if (response && success(response.status)) return std::nullopt;
    return answer_problem(response);
}

UploadCounts upload_person_images(const MediaServer& server, const UploadProgress& progress) {
    UploadCounts counts;
    const std::optional<std::vector<Person>> persons = fetch_persons(server, counts.list_problem);
    if (!persons) return counts;
    counts.list_read = true;
    for (const Person& person : *persons) {
        const std::string file = portrait_file(person.name);
        std::string bytes;
        UploadOutcome outcome = UploadOutcome::missing;
        long status = 0;
        // Missing covers three cases: no file name for the person, no such file, or a file that
        // could not be read. Only a readable file is sent.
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
        // Missing persons are recorded with status 0. Refused ones keep the server's status, or 0
        // when no answer came.
        if (outcome != UploadOutcome::uploaded)
            counts.failures.push_back({person.name, outcome, status});
        // Called once per listed person, in list order, after the counts are updated.
        if (progress) progress(person, outcome, status);
    }
    return counts;
}

}  // namespace velmora
