/*
 * Checks URL signing: a key mixed from two picture names, a query signed with that key and a
 * timestamp, picture names cut from their addresses, and query strings parsed back into ordered
 * pairs.
 */
#include "service/wbi.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(Wbi, PublishedVectors) {
    const std::string key =
        wbi_mixing_key("7cd084941338484aae1ad9425b84077c", "49233f0f9f75f51d72dbd1aec9d243f7");
    EXPECT_EQ(key, "ea1db124af3c7062474693fa704f4ff8");
    // The signed query lists the parameters by name, with wts among them, and then appends w_rid.
    EXPECT_EQ(wbi_signed_query({{"foo", "114"}, {"bar", "514"}, {"zab", "1919810"}}, key, 1702204169),
              "bar=514&foo=114&wts=1702204169&zab=1919810&w_rid=8f6f2b5b3d485fe1886cec6a0be8c5d4");
}

TEST(Wbi, ValuesAreCleanedAndEncodedBeforeSigning) {
    // The value loses its apostrophe, brackets, stars and exclamation mark, while its spaces and
    // the UTF-8 character are percent-encoded.
    const std::string query = wbi_signed_query({{"keyword", "it's (a) *test*! 中"}, {"mid", "1"}}, "k", 7);
    const std::string signed_part = "keyword=its%20a%20test%20%E4%B8%AD&mid=1&wts=7";
    EXPECT_EQ(query, signed_part + "&w_rid=" + md5_hex(signed_part + "k"));
}

TEST(Wbi, PictureNamesAndShortKeys) {
    EXPECT_EQ(wbi_picture_name("https://i0.hdslb.com/bfs/wbi/7cd084941338484aae1ad9425b84077c.png"),
              "7cd084941338484aae1ad9425b84077c");
    EXPECT_EQ(wbi_picture_name("plainname"), "plainname");
    EXPECT_EQ(wbi_picture_name(""), "");
    // An answer without pictures gives no key rather than a key made of what little there is.
    EXPECT_EQ(wbi_mixing_key("", ""), "");
    EXPECT_EQ(wbi_mixing_key("7cd084941338484aae1ad9425b84077c", ""), "");
}

TEST(Wbi, QueryParamsAreDecodedInOrder) {
    const QueryParams expected{
        {"mid", "12"}, {"keyword", "中 文"}, {"empty", ""}, {"bare", ""}, {"pct", "%zz"}};
    // Plus becomes a space, the empty pair between && is dropped, a name without = gets an empty
    // value, and a bad escape stays as written.
    EXPECT_EQ(query_params("mid=12&keyword=%E4%B8%AD+%E6%96%87&empty=&bare&&pct=%zz"), expected);
}

}  // namespace
}  // namespace velmora
