#pragma once
// Header and cookie text rules shared by the HTTP clients.
// Header text: lines "Name: value" joined by CR LF. Cookie text: "name=value" pairs joined by "; ".
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"

namespace velmora {

inline constexpr std::string_view kCrLf = "\r\n";

// Every header name capitalised at its start and after each "-"; other letters keep their case.
// Lines without ":" are dropped; the kept lines are joined by CR LF with none after the last.
std::string normalize_header_names(std::string_view headers);

// The fresh cookies first, then the stored ones the server did not mention; "=deleted" cookies and exact
// repeats are dropped. The result is also written into `stored`.
std::string merge_cookies(std::string& stored, std::string_view fresh);

// The "name=value" part of every "Set-Cookie" line of a response header text, in header order.
std::vector<std::string> set_cookie_values(std::string_view headers);

// Appends CR LF and the line unless the header text already holds `search` (without regard to case).
void add_header_unless_present(std::string& headers, std::string_view search, std::string_view line);

// The method itself, or GET for a value outside the named ones.
HttpMethod normalized_method(HttpMethod method);
std::string_view method_name(HttpMethod method);

// Small text helpers of the header rules (ASCII case folding; blanks are spaces and tabs).
std::string trim_blanks(std::string_view text);
// The text without CR, LF and NUL, so that it cannot start a header line of its own.
std::string single_line(std::string_view text);
std::size_t find_ignore_case(std::string_view text, std::string_view part, std::size_t from = 0);
bool contains_ignore_case(std::string_view text, std::string_view part);
bool starts_with_ignore_case(std::string_view text, std::string_view prefix);
std::string join_items(const std::vector<std::string>& items, std::string_view separator);

}  // namespace velmora
