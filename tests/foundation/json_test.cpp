/*
 * Checks the Json document through its public calls. parse fills a document from text and reports
 * success; get_text and serialize_at read the value at a path; count gives an array's length;
 * set_text stores a string at a path; get_object copies a subtree out as a separate document.
 * Paths mix dotted names, quoted names in brackets and bracketed indexes. The cases pin down how
 * values print as text, how strings are unescaped and escaped, what a failed parse leaves behind,
 * and the limits on nesting depth and on the cost of large inputs.
 */
#include "foundation/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/text.h"

namespace velmora {
namespace {

// Shared input with every kind of value: nested objects, an array of objects, null, booleans, a
// mixed array holding nested arrays and an empty object, and an empty array.
const char* const kAnswer = R"({"code":0,"message":"0","data":{"bvid":"BV1xx411c7mD","title":"标题 一","desc":"a\nb",)"
                            R"("pubdate":1600000000,"owner":{"name":"up","mid":42},"level_exp":{"current_exp":120},)"
                            R"("pages":[{"cid":1,"part":"p1"},{"cid":2,"part":"p2"},{"cid":3,"part":"p3"}],)"
                            R"("staff":null,"ok":true,"tags":[1,"a",null,[2,[3]],{},false],"empty":[]}})";

// A parse failure is recorded against the calling test without stopping it, so a broken input also
// shows up as the later mismatches.
Json parsed(const std::string& text) {
    Json json;
    EXPECT_TRUE(json.parse(text)) << text;
    return json;
}

// A default document already holds an empty object, and the empty path names the root. get_text
// turns any object into "[object Object]", and count is 0 because the root is not an array.
TEST(Json, NewDocumentIsAnEmptyObject) {
    Json json;
    EXPECT_EQ(json.serialize(), "{}");
    EXPECT_EQ(json.serialize_at(""), "{}");
    EXPECT_EQ(json.get_text(""), "[object Object]");
    EXPECT_EQ(json.count(""), 0u);
}

// get_text converts like JavaScript: null and missing both give empty text, and arrays join with
// commas and flatten nested arrays, so tags gives "1,a,,2,3,[object Object],false". serialize_at
// writes JSON and keeps null ("null") apart from a missing value (""). An index with a leading
// zero such as [01] still reads as 1.
TEST(Json, ReadsAnAnswerByPaths) {
    const Json json = parsed(kAnswer);
    struct Case {
        std::string path, text, json;
    } cases[] = {
        {"code", "0", "0"},
        {"data.bvid", "BV1xx411c7mD", "\"BV1xx411c7mD\""},
        {"data.title", "标题 一", "\"标题 一\""},  // CJK stays as it is, not \u escapes
        {"data.desc", "a\nb", "\"a\\nb\""},
        {"data.pubdate", "1600000000", "1600000000"},
        {"data.owner.name", "up", "\"up\""},
        {"data.owner.mid", "42", "42"},
        {"data['level_exp']['current_exp']", "120", "120"},
        {"data.level_exp.current_exp", "120", "120"},
        {"data['level_exp'].current_exp", "120", "120"},
        {"['data'].owner['mid']", "42", "42"},
        {"data.pages[1].cid", "2", "2"},
        {"data.pages[2].part", "p3", "\"p3\""},
        {"data.pages[01].cid", "2", "2"},
        {"data.pages[3].cid", "", ""},
        {"data.staff", "", "null"},
        {"data.ok", "true", "true"},
        {"data.owner", "[object Object]", "{\"name\":\"up\",\"mid\":42}"},
        {"data.tags", "1,a,,2,3,[object Object],false", "[1,\"a\",null,[2,[3]],{},false]"},
        {"data.empty", "", "[]"},
        {"data.missing", "", ""},
        {"missing.data", "", ""},
        {"data.staff.name", "", ""},        // a step into null
        {"data.bvid.length", "", ""},       // a step into a string
        {"data.pages.length", "", ""},      // a name step on an array
        {"data.pages['0']", "", ""},
        {"data.owner[0]", "", ""},          // an index step on an object looks for the member "0"
        {"data..bvid", "", ""},             // paths that break the syntax name nothing
        {"data.pages[", "", ""},
        {"data.pages[x]", "", ""},
        {"data['bvid'", "", ""},
        {".data", "", ""},
        {"data.", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json.get_text(c.path), c.text) << c.path;
        EXPECT_EQ(json.serialize_at(c.path), c.json) << c.path;
    }
    // Only arrays have a count. Objects, strings, empty arrays and missing paths all give 0, and
    // tags[3] is [2,[3]], so it gives 2.
    EXPECT_EQ(json.count("data.pages"), 3u);
    EXPECT_EQ(json.count("data"), 0u);
    EXPECT_EQ(json.count("data.bvid"), 0u);
    EXPECT_EQ(json.count("data.empty"), 0u);
    EXPECT_EQ(json.count("data.missing"), 0u);
    EXPECT_EQ(json.count("data.tags[3]"), 2u);
}

// Names that are not identifiers, including digits and the empty name, can be reached with a
// quoted bracket. On an object, a bare 0 or [0] also reaches the member "0".
TEST(Json, MemberNamesOfEveryKind) {
    const Json json = parsed(R"({"视频路径":"x","cid序号":"3","0":"zero","a b":"space","":"empty"})");
    EXPECT_EQ(json.get_text("视频路径"), "x");
    EXPECT_EQ(json.get_text("cid序号"), "3");
    EXPECT_EQ(json.get_text("[0]"), "zero");
    EXPECT_EQ(json.get_text("['0']"), "zero");
    EXPECT_EQ(json.get_text("0"), "zero");
    EXPECT_EQ(json.get_text("['a b']"), "space");
    EXPECT_EQ(json.get_text("['']"), "empty");
    // Serializing keeps the members in the order they were read.
    EXPECT_EQ(json.serialize(), R"({"视频路径":"x","cid序号":"3","0":"zero","a b":"space","":"empty"})");
}

// Each case starts from a full document, showing that a failed parse drops the old contents.
// Afterwards the document writes "null" (or "" when the text was empty), reads nothing at code and
// counts zero. The grammar is strict JSON: no trailing commas, no unquoted or single-quoted names,
// no leading zeros, bare dots, plus signs, NaN, Infinity or trailing content.
TEST(Json, ParseFailures) {
    struct Case {
        std::string text;
        std::string serialized;
    } cases[] = {
        {"", ""},  // the root is missing
        {"not json", "null"},
        {" ", "null"},
        {"null", "null"},  // readable, but a null root also answers false
        {"{", "null"},
        {"[1,]", "null"},
        {"{\"a\":1,}", "null"},
        {"{a:1}", "null"},
        {"{'a':1}", "null"},
        {"'a'", "null"},
        {"01", "null"},
        {"1.", "null"},
        {".5", "null"},
        {"+1", "null"},
        {"1e", "null"},
        {"-", "null"},
        {"NaN", "null"},
        {"Infinity", "null"},
        {"nul", "null"},
        {"truex", "null"},
        {"[1] [2]", "null"},
        {"\"abc", "null"},
        {"\"a\\", "null"},
        {"\"a\nb\"", "null"},  // raw control characters inside a string
        {"\"a\tb\"", "null"},
        {std::string("\"a\0b\"", 5), "null"},
        {"{\"a\" 1}", "null"},
        {"[1 2]", "null"},
    };
    for (const Case& c : cases) {
        Json json = parsed(kAnswer);
        EXPECT_FALSE(json.parse(c.text)) << c.text;
        EXPECT_EQ(json.serialize(), c.serialized) << c.text;
        EXPECT_EQ(json.get_text("code"), "") << c.text;
        EXPECT_EQ(json.count(""), 0u);
    }
}

// Accepted texts come back compact: whitespace between tokens is dropped, -0 prints as 0, and
// exponents fold into plain numbers (-12.5e2 gives -1250). A value too large for a double, even as
// a 401-digit integer, prints as null, while one too small, such as a fraction with 400 zeros,
// prints as 0.
TEST(Json, ParseAccepts) {
    struct Case {
        std::string text, serialized;
    } cases[] = {
        {" \t\r\n{ \"a\" : [ 1 , 2 ] }\n ", "{\"a\":[1,2]}"},
        {"0", "0"},
        {"-0", "0"},
        {"\"\"", "\"\""},
        {"[]", "[]"},
        {"{}", "{}"},
        {"false", "false"},
        {"[true,false,null]", "[true,false,null]"},
        {"-12.5e2", "-1250"},
        {"1E3", "1000"},
        {"1e400", "null"},  // beyond the range of a double: infinity, written as null
        {"-1e400", "null"},
        {"1e-400", "0"},
        {"0." + std::string(400, '0') + "1", "0"},
        {"1" + std::string(400, '0'), "null"},
        {"0.5e400", "null"},
    };
    for (const Case& c : cases) {
        Json json;
        json.parse(c.text);
        EXPECT_EQ(json.serialize(), c.serialized) << c.text;
    }
}

TEST(Json, StringEscapesAsJavaScriptReadsThem) {
    struct Case {
        std::string escaped, text;
    } cases[] = {
        {R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"},
        {R"(\u89c6\u9891)", "视频"},
        {R"(\u0041\u00e9)", "Aé"},
        {R"(\uD83D\uDE00)", "\xF0\x9F\x98\x80"},
        {R"(\uD83Dx)", "\xEF\xBF\xBDx"},  // lone surrogates become U+FFFD
        {R"(\uDE00\uD83D)", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {R"(\uD83D\u0041)", "\xEF\xBF\xBD" "A"},
        {R"(\uZZZZ)", "uZZZZ"},
        {R"(\u12)", "u12"},
        {R"(\')", "'"},
        {R"(\v)", "\v"},
        {R"(\x41\x4a)", "AJ"},
        {R"(\xe9)", "é"},
        {R"(\xZ1)", "xZ1"},
        {R"(\101)", "A"},
        {R"(\0)", std::string("\0", 1)},
        {R"(\08)", std::string("\0" "8", 2)},
        {R"(\377)", "ÿ"},
        {R"(\400)", " 0"},  // \4 to \7 take one more digit only
        {R"(\8\q\ \视)", "8q 视"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},  // invalid UTF-8 becomes U+FFFD
        {"\xE8\xA7", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\\\xFF", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        Json json;
        // Each escape is wrapped as the value of member s, so the whole text is one object.
        const std::string text = "{\"s\":\"" + c.escaped + "\"}";
        ASSERT_TRUE(json.parse(text)) << c.escaped;
        EXPECT_EQ(json.get_text("s"), c.text) << c.escaped;
    }
}

TEST(Json, SerialisedStringEscapes) {
    struct Case {
        std::string text, json;
    } cases[] = {
        {"a\"b/c", R"("a\"b/c")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f", R"("\u007f")"},
        {"\xC2\x80\xC2\x9F\xC2\xAD", R"("\u0080\u009f\u00ad")"},
        {"\xD8\x80\xDC\x8F\xE1\x9E\xB4", R"("\u0600\u070f\u17b4")"},
        {"\xE2\x80\x8C\xE2\x80\xA8\xE2\x80\xAF\xE2\x81\xA0", R"("\u200c\u2028\u202f\u2060")"},
        {"\xEF\xBB\xBF\xEF\xBF\xB0\xEF\xBF\xBD", R"("\ufeff\ufff0\ufffd")"},
        {"\xC2\xA0 é 视频 \xF0\x9F\x98\x80 \xE2\x80\x8B", "\"\xC2\xA0 é 视频 \xF0\x9F\x98\x80 \xE2\x80\x8B\""},
    };
    for (const Case& c : cases) {
        Json json;
        json.set_text("s", c.text);
        const std::string written = json.serialize_at("s");
        EXPECT_EQ(written, c.json);
        // Parsed strings carry no verbatim mark and come out escaped the same way.
        const Json reread = parsed("{\"s\":" + written + "}");
        EXPECT_EQ(reread.serialize_at("s"), c.json);
        EXPECT_EQ(reread.get_text("s"), c.text);
    }
    // A parsed string that held escapes is written back with the same escapes.
    const Json escaped = parsed(R"({"s":"a\"b\\c/d"})");
    EXPECT_EQ(escaped.serialize_at("s"), R"("a\"b\\c/d")");
    Json invalid;
    invalid.set_text("s", "a\xFF");
    EXPECT_EQ(invalid.serialize(), R"({"s":"a\ufffd"})");
    EXPECT_EQ(invalid.get_text("s"), "a\xFF");  // read back exactly as stored
}

// Numbers print as JavaScript prints them: the shortest text that reads back to the same double.
// Plain digits are used from 1e-6 up to below 1e21, and exponent form outside that, with a "+" on
// large exponents. So 0.0000015 stays plain but 1e-7 switches, and a 21-digit integer keeps its
// rounded digits padded with zeros. serialize_at, get_text and a copied subtree must all give the
// same text.
TEST(Json, NumberText) {
    struct Case {
        std::string number, text;
    } cases[] = {
        {"1600000000", "1600000000"},
        {"0.5", "0.5"},
        {"5e-1", "0.5"},
        {"1e21", "1e+21"},
        {"1e-7", "1e-7"},
        {"100000000000000000000", "100000000000000000000"},
        {"123456789012345678901", "123456789012345680000"},
        {"123456789012345678901234", "1.2345678901234569e+23"},
        {"0.000001", "0.000001"},
        {"0.0000015", "0.0000015"},
        {"1.25e-7", "1.25e-7"},
        {"123.456", "123.456"},
        {"-0.001", "-0.001"},
        {"0.30000000000000004", "0.30000000000000004"},
        {"-42", "-42"},
        {"42.0", "42"},
        {"1e15", "1000000000000000"},
        {"9007199254740993", "9007199254740992"},  // beyond 2^53 precision is lost, as in JavaScript
        {"1.7976931348623157e308", "1.7976931348623157e+308"},
        {"4.9406564584124654e-324", "5e-324"},
        {"-1.5e300", "-1.5e+300"},
        {"-0", "0"},
        {"-0.0e5", "0"},
    };
    for (const Case& c : cases) {
        const Json json = parsed("{\"n\":" + c.number + "}");
        EXPECT_EQ(json.serialize_at("n"), c.text) << c.number;
        EXPECT_EQ(json.get_text("n"), c.text) << c.number;
        EXPECT_EQ(json.get_object("n").serialize(), c.text) << c.number;
    }
}

// A repeated name keeps the place of its first appearance and takes the last value, whatever kind
// that value is.
TEST(Json, DuplicateNamesKeepFirstPlaceAndLastValue) {
    EXPECT_EQ(parsed(R"({"a":1,"b":2,"a":3})").serialize(), R"({"a":3,"b":2})");
    EXPECT_EQ(parsed(R"({"a":1,"a":{"x":1},"a":[2]})").serialize(), R"({"a":[2]})");
    // Larger objects take another path to find duplicates.
    std::string text = "{";
    std::string expected = "{";
    for (int i = 0; i < 40; ++i) {
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        expected += "\"k" + std::to_string(i) + "\":" + std::to_string(i % 10 == 0 ? 1000 + i : i) + ",";
    }
    for (int i = 0; i < 40; i += 10) text += "\"k" + std::to_string(i) + "\":" + std::to_string(1000 + i) + ",";
    // The trailing comma becomes the closing brace.
    text.back() = '}';
    expected.back() = '}';
    EXPECT_EQ(parsed(text).serialize(), expected);
}

TEST(Json, StoringTexts) {
    Json json;
    json.set_text("任务id", "1");
    json.set_text("视频part", "p");
    json.set_text("任务id", "2");  // keeps its place
    EXPECT_EQ(json.serialize(), R"({"任务id":"2","视频part":"p"})");
    EXPECT_EQ(json.get_text("任务id"), "2");

    const std::string before = json.serialize();
    // Paths that do not parse, that step into a string or that are empty leave the document
    // unchanged, so set_text never replaces the root or a string.
    for (const char* path : {"a.b", "任务id.x", "", "..", "a[", "任务id[0]"}) {
        json.set_text(path, "v");
        EXPECT_EQ(json.serialize(), before) << path;
    }

    // Writing past the end of an array pads the gap with null: list[2] on an empty list gives
    // [null,null,"x"], and list[0] then fills the front. New object members go at the end, in the
    // order they were set.
    ASSERT_TRUE(json.parse(R"({"list":[],"o":{}})"));
    json.set_text("list[2]", "x");
    json.set_text("list[0]", "y");
    json.set_text("list.name", "z");       // a name step on an array stores nothing
    json.set_text("list[99999999]", "z");  // nor one that would fill millions of nulls
    json.set_text("o[5]", "five");         // an index on an object names a member
    json.set_text("o['a b']", "q");
    EXPECT_EQ(json.serialize(), R"({"list":["y",null,"x"],"o":{"5":"five","a b":"q"}})");
    EXPECT_EQ(json.count("list"), 3u);
    EXPECT_EQ(json.get_text("list"), "y,,x");

    // A document with no root (after parsing empty text) and a document whose root is a string
    // both take no members.
    Json missing;
    missing.parse("");
    missing.set_text("a", "b");
    EXPECT_EQ(missing.serialize(), "");
    Json scalar = parsed("\"s\"");
    scalar.set_text("a", "b");
    EXPECT_EQ(scalar.serialize(), "\"s\"");
}

TEST(Json, StoredTextsAreVerbatim) {
    // a, two backslashes, b: written as they are, the JSON string reads back as a, one backslash, b.
    Json json;
    // set_text puts the given bytes into the JSON string as they are, with no escaping. get_text
    // on the same document returns them unchanged.
    json.set_text("k", "a\\\\b");
    EXPECT_EQ(json.serialize(), "{\"k\":\"a\\\\b\"}");
    EXPECT_EQ(json.get_text("k"), "a\\\\b");
    // get_object copies through the written text, so that is where the pair of backslashes is read
    // as one escaped backslash.
    const Json copy = json.get_object("");
    EXPECT_EQ(copy.get_text("k"), "a\\b");
    EXPECT_EQ(copy.serialize_at("k"), "\"a\\\\b\"");

    // A single backslash before a letter becomes an escape of the output.
    Json single;
    single.set_text("k", "a\\tb");
    EXPECT_EQ(single.get_object("").get_text("k"), "a\tb");
}

// Storing the path with its backslashes escaped makes the written JSON read back as the original
// path. Unquoting serialize_at recovers the stored form, and writing the re-read document gives
// the same text again.
TEST(Json, VideoPathSurvivesTheTaskRoundTrip) {
    const std::string path = "D:\\视频\\标题\\p1.mp4";
    Json task = parsed(R"({"cid序号":"0","视频路径":""})");
    task.set_text("视频路径", escape_backslashes(path, 1));
    const std::string text = task.serialize();
    const Json again = parsed(text);
    EXPECT_EQ(again.get_text("视频路径"), path);
    EXPECT_EQ(unquote(again.serialize_at("视频路径")), escape_backslashes(path, 1));
    EXPECT_EQ(again.serialize(), text);
}

// get_object gives a separate document for any value that can stand as a root. Null and missing
// paths give a document that failed to parse, writing "null" and "" as in the parse failure cases.
TEST(Json, GetObjectCopiesThroughText) {
    const Json json = parsed(kAnswer);
    struct Case {
        std::string path, serialized;
        bool parsed;
    } cases[] = {
        {"data.owner", R"({"name":"up","mid":42})", true},
        {"data.pages", R"([{"cid":1,"part":"p1"},{"cid":2,"part":"p2"},{"cid":3,"part":"p3"}])", true},
        {"data.bvid", "\"BV1xx411c7mD\"", true},
        {"data.pubdate", "1600000000", true},
        {"data.ok", "true", true},
        {"data.staff", "null", false},
        {"data.missing", "", false},
    };
    for (const Case& c : cases) {
        const Json copy = json.get_object(c.path);
        EXPECT_EQ(copy.serialize(), c.serialized) << c.path;
    }
    // Changing a copy leaves the source document untouched.
    Json copy = json.get_object("data.owner");
    copy.set_text("name", "changed");
    EXPECT_EQ(json.get_text("data.owner.name"), "up");
    EXPECT_EQ(copy.get_text("name"), "changed");
    EXPECT_EQ(json.get_object("data.pages").get_text("[1].part"), "p2");
}

// Copy construction, assignment and move each give documents that change independently of one
// another. A document without a root copies as rootless and can later be assigned over.
TEST(Json, CopiesAndMovesAreIndependent) {
    Json a = parsed(R"({"x":"1"})");
    Json b = a;
    b.set_text("x", "2");
    EXPECT_EQ(a.get_text("x"), "1");
    Json c;
    c = b;
    b.set_text("x", "3");
    EXPECT_EQ(c.get_text("x"), "2");
    Json d = std::move(c);
    EXPECT_EQ(d.get_text("x"), "2");
    Json missing;
    missing.parse("");
    Json e = missing;
    EXPECT_EQ(e.serialize(), "");
    e = a;
    EXPECT_EQ(e.serialize(), R"({"x":"1"})");
}

// 1000 nested arrays parse; the outer array counts 1 because it holds one inner array. 1001 levels
// fail and leave "null". A million open brackets and half a million open braces must simply fail.
TEST(JsonBadInput, NestingLimit) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    Json json;
    EXPECT_TRUE(json.parse(nested(1000)));
    EXPECT_EQ(json.count(""), 1u);
    EXPECT_FALSE(json.parse(nested(1001)));
    EXPECT_EQ(json.serialize(), "null");
    EXPECT_FALSE(json.parse(std::string(1'000'000, '[')));
    EXPECT_FALSE(json.parse(std::string(500'000, '{') + "\"a\":1"));
    // 1000 objects nested inside each other reach the same depth of 1000, so wrapping them in one
    // more object fails: objects and arrays count alike toward the limit.
    std::string objects;
    for (int i = 0; i < 1000; ++i) objects += "{\"a\":";
    objects += "1" + std::string(1000, '}');
    EXPECT_TRUE(json.parse(objects));
    EXPECT_FALSE(json.parse("{\"a\":" + objects + "}"));
}

TEST(JsonBadInput, LargeDocuments) {
    // A long array and a wide object with repeated names: the shapes that would show quadratic work.
    std::string text = "{\"list\":[";
    for (int i = 0; i < 100'000; ++i) text += "{\"cid\":" + std::to_string(i) + ",\"part\":\"第" + std::to_string(i) + "集\"},";
    text.back() = ']';
    text += ",\"wide\":{";
    // 60000 members over 30000 names gives each name twice. The second value wins while the first
    // place stays, so k0 is 30000, k29999 is 59999, and the written object still starts with k0.
    for (int i = 0; i < 60'000; ++i) text += "\"k" + std::to_string(i % 30'000) + "\":" + std::to_string(i) + ",";
    text.back() = '}';
    text += "}";
    Json json;
    ASSERT_TRUE(json.parse(text));
    EXPECT_EQ(json.count("list"), 100'000u);
    EXPECT_EQ(json.get_text("list[99999].part"), "第99999集");
    EXPECT_EQ(json.get_text("wide.k29999"), "59999");
    EXPECT_EQ(json.get_text("wide.k0"), "30000");
    const std::string written = json.serialize();
    EXPECT_EQ(written.substr(written.find("\"wide\":{"), 20), "\"wide\":{\"k0\":30000,\"");
}

}  // namespace
}  // namespace velmora
