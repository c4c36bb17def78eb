#pragma once
// Finding a video's identifier in a link and reading the video's details document, shared by the details page
// and the queueing of downloads.
#include <string>
#include <string_view>

#include "foundation/json.h"
#include "net/http_client.h"
#include "net/service_hosts.h"
#include "service/service_gate.h"

namespace velmora {

// The first "BV" followed by ten letters or digits in the text, case ignored; empty when there is none.
std::string find_bv_identifier(std::string_view text);

struct VideoDocument {
    bool readable = false;
    std::string
        text;       // the document's JSON text as read: the page's state object, else the endpoint's answer
    Json document;  // with the video's fields under "data"
    // How the details endpoint answered, when it was asked: the words for a failure are made where it is shown.
    HttpError error = HttpError::none;
    long status = 0;
};

// The state object of the video's page on the main site when it describes this very video (its "videoData"
// read as "data"), else the details endpoint's answer. Unreadable when the endpoint refuses the request or
// answers with a code other than 0, and for an identifier with characters other than letters and digits,
// which is never put into an address. In the current form both requests wait their turn at the gate, and the
// endpoint is asked through it.
VideoDocument read_video_document(const std::string& bvid, const ServiceHosts& hosts, ServiceGate& gate,
                                  const std::string& cookies);

}  // namespace velmora
