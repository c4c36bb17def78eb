#pragma once
// What the net tests compare: the header lines a client chose to send, without the ones the transport adds.
#include <string>
#include <vector>

#include "support/recorded_request.h"

namespace velmora {

inline std::vector<std::string> chosen_header_names(const RecordedRequest& request) {
    std::vector<std::string> names;
    for (const std::string& name : request.header_names()) {
        if (name != "Host" && name != "Content-Length") names.push_back(name);
    }
    return names;
}

}  // namespace velmora
