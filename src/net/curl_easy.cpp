/*
 * Wraps libcurl resources in owners. CurlEasy holds an easy handle once curl_global_init has run
 * for the process. CurlHeaderList builds a curl_slist of cleaned lines and remembers each name, so
 * suppress_unless_present adds an empty "Name:" only for names the caller did not send. The free
 * functions set proxy and redirect options on a handle.
 */
#include "net/curl_easy.h"

#include <mutex>

#include "foundation/text.h"
#include "net/http_text.h"

namespace velmora {

namespace {

void global_init_once() {
    static std::once_flag once;
    // call_once keeps the global setup to a single run even when handles are made on several
    // threads at once; its result is not checked.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlEasy::CurlEasy() {
    global_init_once();
    // curl_easy_init can return null, which operator bool then reports as false.
    handle_ = curl_easy_init();
}

CurlEasy::~CurlEasy() {
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
}

CurlEasy::CurlEasy(CurlEasy&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

// Frees the handle held before taking the other's and empties the other, so each handle is cleaned
// up exactly once.
CurlEasy& CurlEasy::operator=(CurlEasy&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) curl_easy_cleanup(handle_);
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

CurlHeaderList::~CurlHeaderList() { curl_slist_free_all(list_); }

void CurlHeaderList::append(const std::string& line) {
    // When curl_slist_append fails, list_ keeps the old list: the line is lost but nothing leaks.
    if (curl_slist* grown = curl_slist_append(list_, line.c_str())) list_ = grown;
}

void CurlHeaderList::add_line(std::string_view line) {
    const std::string clean = single_line(line);
    const auto colon = clean.find(':');
    if (colon == std::string::npos) return;
    const std::string name = trim_blanks(std::string_view(clean).substr(0, colon));
    if (name.empty()) return;
    // The name is recorded even if the append below fails, so has() can report a header that was
    // not sent.
    names_.push_back(name);
    // curl reads "Name:" with nothing after it as "drop this header"; "Name;" sends it empty.
    if (trim_blanks(std::string_view(clean).substr(colon + 1)).empty()) {
        append(name + ";");
    } else {
        append(clean);
    }
}

void CurlHeaderList::add(std::string_view name, std::string_view value) {
    add_line(std::string(trim_blanks(name)) + ": " + trim_blanks(value));
}

bool CurlHeaderList::has(std::string_view name) const {
    for (const std::string& have : names_) {
        // Equal length plus a case-insensitive prefix match means the whole name matches, ignoring
        // case.
        if (have.size() == name.size() && starts_with_ignore_case(have, name)) return true;
    }
    return false;
}

void CurlHeaderList::add_lines(std::string_view headers) {
    for (const std::string& line : split_text(headers, kCrLf)) {
        if (!line.empty()) add_line(line);
    }
}

void CurlHeaderList::suppress_unless_present(std::string_view name) {
    // A bare "Name:" tells curl to drop its own header of that name.
    if (!has(name)) append(std::string(name) + ":");
}

void CurlHeaderList::suppress_curl_defaults() {
    suppress_unless_present("Accept");
    suppress_unless_present("Content-Type");
    suppress_unless_present("Expect");
}

void set_proxy(CURL* handle, const std::string& proxy_url) {
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy_url.c_str());
}

void set_redirects(CURL* handle, bool follow) {
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
}

}  // namespace velmora
