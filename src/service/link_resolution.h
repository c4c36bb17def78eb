#pragma once
// Links as people paste them: several at once, one a line; av numbers; short links shared from the app. Each
// is turned into a link the batch kinds recognise before it is classified.
#include <string>
#include <string_view>
#include <vector>

#include "net/service_hosts.h"
#include "service/service_gate.h"

namespace velmora {

// The text's lines, each trimmed of blanks, empty ones left out.
std::vector<std::string> split_links(std::string_view text);

struct ResolvedLink {
    std::string link;     // the link to classify; empty when the text was refused
    std::string refusal;  // why it was refused (the service's word for an av number it does not show)
};

// A text of a kind the listings know (a BV identifier anywhere in it included) stands as it is. A short link of the short-link host is followed (without
// following anything else) to where it leads, at most kMaxShortLinkHops times, and taken only when it leads to
// the main site or the space host; where it leads to an av address, that is looked up as below. An av number is turned into its video's page through the details endpoint,
// which takes the aid. Anything else stands as it is. In the current form the details request waits its turn
// at the gate.
ResolvedLink resolve_link(std::string_view text, const ServiceHosts& hosts, ServiceGate& gate,
                          const std::string& cookies);

// True for a short link or an av number in a text of no known kind: what resolve_link asks the service.
bool needs_lookup(std::string_view text, const ServiceHosts& hosts);

inline constexpr int kMaxShortLinkHops = 3;

}  // namespace velmora
