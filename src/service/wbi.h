#pragma once
// WBI signing: the service accepts some of its endpoints only with a signed query. The key comes from the
// names of two pictures the navigation endpoint names, mixed by a fixed table; the signature is the MD5 of
// the sorted, cleaned query followed by that key.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// The picture's file name without its folder and extension: ".../7cd0...077c.png" gives "7cd0...077c".
std::string wbi_picture_name(std::string_view address);

// The 32-character mixing key of the two picture names; empty when together they are shorter than the table
// reaches (an answer without pictures).
std::string wbi_mixing_key(std::string_view img_name, std::string_view sub_name);

// The query with "wts" added, sorted by name, the characters !'()* taken out of the values, percent-encoded,
// and "w_rid" appended.
std::string wbi_signed_query(QueryParams params, std::string_view mixing_key, std::int64_t wts);

// Lower-case hexadecimal MD5 of the bytes.
std::string md5_hex(std::string_view bytes);

// The text of a percent-encoded query value; "+" stands for a blank, a "%" without two hex digits for itself.
std::string percent_decoded(std::string_view value);
// The name=value pairs of a query (without "?"), values decoded, in order.
QueryParams query_params(std::string_view query);

}  // namespace velmora
