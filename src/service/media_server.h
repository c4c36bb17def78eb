#pragma once
// The media server's side of the library: its list of persons, and the portraits of the library's people
// uploaded to it as their primary images.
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

struct UploadCounts {
    bool list_read = false;  // false: the person list could not be read, nothing was sent
    int uploaded = 0;
    int missing = 0;
    int refused = 0;
};

using UploadProgress = std::function<void(const Person& person, UploadOutcome outcome, long status)>;

// One upload per person of the server's list whose portrait file exists in 头像/.
UploadCounts upload_person_images(const MediaServer& server, const UploadProgress& progress = {});

}  // namespace velmora
