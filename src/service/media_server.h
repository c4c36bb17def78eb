#pragma once
// The media server's side of the library: its list of persons, the portraits of the library's people uploaded
// to it as their primary images, and the scan that makes new downloads appear. Emby answers under "emby/" and
// takes the key as api_key; Jellyfin answers at the root and takes it in the Authorization header: every request
// carries both forms of the key and is asked again at the root when "emby/" is not found.
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

struct UploadFailure {
    std::string name;
    std::string reason;  // "没有头像文件", "HTTP 500", "媒体服务器无应答"
};

struct UploadCounts {
    bool list_read = false;  // false: the person list could not be read, nothing was sent
    std::string list_problem;  // why not
    int uploaded = 0;
    int missing = 0;
    int refused = 0;
    std::vector<UploadFailure> failures;  // each person not uploaded, in list order
};

// Why a person's portrait did not reach the server.
std::string upload_failure_reason(UploadOutcome outcome, long status);

using UploadProgress = std::function<void(const Person& person, UploadOutcome outcome, long status)>;

// One upload per person of the server's list whose portrait file exists in 头像/.
UploadCounts upload_person_images(const MediaServer& server, const UploadProgress& progress = {});

// Whether the address and key are set: nothing is sent to a server without both.
bool media_server_configured(const MediaServer& server);
// Asks the server to scan its libraries for new files (POST Library/Refresh). Empty when it took the request,
// else why not.
std::string refresh_media_library(const MediaServer& server);

}  // namespace velmora
