#pragma once
// The media server's side of the library: its list of persons, the portraits of the library's people uploaded
// to it as their primary images, and the scan that makes new downloads appear. Emby answers under "emby/" and
// takes the key as api_key; Jellyfin answers at the root and takes it in the Authorization header: every request
// carries both forms of the key and is asked again at the root when "emby/" is not found.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/http_client.h"

namespace velmora {

// The start value of the settings page's address box: a placeholder on the local network.
inline constexpr const char* kDefaultMediaServerAddress = "http://192.168.1.100:8096/";

struct MediaServer {
    std::string address;  // as typed; a "/" is added when it has none at the end
    std::string key;      // the server's API key
};

struct Person {
    std::string name;
    std::string id;
};

// The persons of a person-list answer ("Items": [{"Name": ..., "Id": ...}, ...]), in order, whatever order
// the fields come in. Absent when the text is no such answer.
std::optional<std::vector<Person>> parse_persons(const std::string& json_text);

// The server's persons; absent when the server could not be asked or did not answer with a list.
std::optional<std::vector<Person>> fetch_persons(const MediaServer& server);

// Sends the JPEG bytes (as Base64 text) as the person's primary image. The answer's status, 0 when none came.
long upload_person_image(const MediaServer& server, const std::string& person_id,
                         const std::string& jpeg_bytes);

enum class UploadOutcome {
    uploaded,  // the server answered 2xx
    missing,   // no portrait file of the person
    refused,   // no answer, or one outside 2xx
};

// Why the server did not do what it was asked; the words are made where they are shown.
struct ServerProblem {
    HttpError error = HttpError::none;  // not none: no answer came
    long status = 0;                    // the answer's status, when one came
    bool unreadable_list = false;       // an answer came, but no person list
};

struct UploadFailure {
    std::string name;
    UploadOutcome outcome = UploadOutcome::missing;
    long status = 0;  // refused: the answer's status, 0 when none came
};

struct UploadCounts {
    bool list_read = false;  // false: the person list could not be read, nothing was sent
    ServerProblem list_problem;  // why not
    int uploaded = 0;
    int missing = 0;
    int refused = 0;
    std::vector<UploadFailure> failures;  // each person not uploaded, in list order
};

using UploadProgress = std::function<void(const Person& person, UploadOutcome outcome, long status)>;

// One upload per person of the server's list whose portrait file exists in 头像/.
UploadCounts upload_person_images(const MediaServer& server, const UploadProgress& progress = {});

// Whether the address and key are set: nothing is sent to a server without both.
bool media_server_configured(const MediaServer& server);
// Asks the server to scan its libraries for new files (POST Library/Refresh). Absent when it took the request,
// else why not.
std::optional<ServerProblem> refresh_media_library(const MediaServer& server);

}  // namespace velmora
