#pragma once
// A JSON document read and written by JavaScript-like member paths ("data.pages[0].cid", "a['b']").
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

class JsonValue;

class Json {
public:
    Json();  // root: an empty object
    Json(const Json&);
    Json& operator=(const Json&);
    Json(Json&&) noexcept;
    Json& operator=(Json&&) noexcept;
    ~Json();

    // True when the root is a value other than null; replaces the content in any case.
    bool parse(std::string_view text);
    std::string serialize() const;
    std::string serialize_at(std::string_view path) const;
    std::string get_text(std::string_view path) const;
    // Stores a verbatim string; a missing parent leaves the document unchanged.
    void set_text(std::string_view path, std::string_view text);
    // Elements of an array, else 0.
    std::size_t count(std::string_view path) const;
    // A detached copy made through text.
    Json get_object(std::string_view path) const;

private:
    std::unique_ptr<JsonValue> root_;  // null pointer: the root is missing
};

// The text as serialize writes a string: quoted, with its escapes.
std::string json_quoted(std::string_view text);

}  // namespace velmora
