// Portraits to the media server against a fake one: one upload per person with a portrait file, counted as
// done only when the server took it, whatever order the list writes its fields in, and no name reaching
// outside 头像/.
#include "service/media_server.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/text.h"
#include "service/portraits.h"
#include "support/fake_service.h"
#include "support/media_server_fixture.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

// Each test gets its own temporary home for portraits, a fake server, and a MediaServerFixture
// that expects key "key-1". server() points at the fake with that same key, so calls through it
// pass the key check, while tests that pass another key see refusals.
class Upload : public ::testing::Test {
  protected:
    MediaServer server() const { return {service_.base_url(), "key-1"}; }
    // Writes the bytes where upload_person_images looks for this person's portrait; bytes such as
    // "abc" are not a picture and still upload.
    void put_portrait(const std::string& name, const std::string& bytes) {
        write_bytes(portrait_file(name), bytes);
    }
    // Keeps only each upload's path and drops the query where api_key travels, so the comparisons
    // ignore how the key was passed.
    std::vector<std::string> uploaded_paths() const {
        std::vector<std::string> paths;
        for (const RecordedRequest& request : emby_.uploads()) paths.push_back(request.path());
        return paths;
    }

    TempHome home_;
    FakeService service_;
    // Declared after service_ because it is built from service_, and members are initialised in
    // declaration order.
    MediaServerFixture emby_{service_, "key-1"};
};

// Three listed persons, two with portrait files: the one without a file is counted as missing with
// status 0, and no request is sent for it.
TEST_F(Upload, OneUploadPerPersonWithAPortrait) {
    put_portrait("演示者",
                 "\xFF\xD8\xFF"
                 "one");
    put_portrait("路人", "abc");
    emby_.serve_persons({{"演示者", "101"}, {"没有头像的人", "102"}, {"路人", "103"}});
    emby_.accept_images({"101", "102", "103"});

    // The callback runs once per listed person, in the server's list order rather than the order
    // the portraits were written; the outcome is cast to int, giving 0 for uploaded and 1 for
    // missing here.
    std::vector<std::string> told;
    const UploadCounts counts =
        upload_person_images(server(), [&](const Person& person, UploadOutcome outcome, long status) {
            told.push_back(person.name + " " + std::to_string(static_cast<int>(outcome)) + " " +
                           std::to_string(status));
        });

    EXPECT_TRUE(counts.list_read);
    EXPECT_EQ(counts.uploaded, 2);
    EXPECT_EQ(counts.missing, 1);
    EXPECT_EQ(counts.refused, 0);
    EXPECT_EQ(told, (std::vector<std::string>{"演示者 0 204", "没有头像的人 1 0", "路人 0 204"}));
    const std::vector<RecordedRequest> uploads = emby_.uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].target, "/emby/Items/101/Images/Primary?api_key=key-1");
    // The body is the file's bytes in base64, not the raw bytes.
    EXPECT_EQ(uploads[0].body, base64_encode("\xFF\xD8\xFF"
                                             "one"));
    EXPECT_EQ(uploads[0].header("Content-Type"), "image/jpg");
    EXPECT_EQ(uploads[1].body, "YWJj");  // 3 bytes, 4 characters
    // The person list is the first request sent, with the key in the query.
    EXPECT_EQ(service_.requests().front().target, "/emby/Persons?api_key=key-1");
}

// A 500 from an accepted route and a 404 from a missing route both count as refused; failures keep
// list order, and each carries its status.
TEST_F(Upload, RefusedUploadsCountAsRefused) {
    put_portrait("甲", "a");
    put_portrait("乙", "b");
    emby_.serve_persons({{"甲", "1"}, {"乙", "2"}});
    emby_.accept_images({"1"}, 500);
    // Person 2 has no route: the server answers 404.
    const UploadCounts counts = upload_person_images(server());
    EXPECT_EQ(counts.uploaded, 0);
    EXPECT_EQ(counts.refused, 2);
    ASSERT_EQ(counts.failures.size(), 2u);
    EXPECT_EQ(counts.failures[0].name, "甲");
    EXPECT_EQ(counts.failures[0].outcome, UploadOutcome::refused);
    EXPECT_EQ(counts.failures[0].status, 500);
    EXPECT_EQ(counts.failures[1].name, "乙");
    EXPECT_EQ(counts.failures[1].outcome, UploadOutcome::refused);
    EXPECT_EQ(counts.failures[1].status, 404);
}

// Three ways of reading no list: an HTTP status (no transport error, status 401), a body that is
// not a person list (unreadable_list), and no connection at all.
TEST_F(Upload, AWrongKeyOrAnUnreachableServerReadsNoList) {
    emby_.serve_persons({{"甲", "1"}});
    put_portrait("甲", "a");
    const UploadCounts wrong_key = upload_person_images({service_.base_url(), "wrong"});
    EXPECT_FALSE(wrong_key.list_read);
    EXPECT_EQ(wrong_key.list_problem.error, HttpError::none);
    EXPECT_EQ(wrong_key.list_problem.status, 401);
    EXPECT_FALSE(wrong_key.list_problem.unreadable_list);
    emby_.serve_persons_text("<html>not json</html>");
    const UploadCounts not_a_list = upload_person_images(server());
    EXPECT_FALSE(not_a_list.list_read);
    EXPECT_TRUE(not_a_list.list_problem.unreadable_list);
    EXPECT_EQ(not_a_list.list_problem.error, HttpError::none);
    const UploadCounts unreachable = upload_person_images({"http://127.0.0.1:1", "key-1"});
    EXPECT_FALSE(unreachable.list_read);
    EXPECT_EQ(unreachable.list_problem.error, HttpError::no_connection);
    // Across all three failures nothing is uploaded, because there is no list to walk.
    EXPECT_TRUE(emby_.uploads().empty());
}

// Equal targets show that a trailing slash on the address is not doubled into the path.
TEST_F(Upload, AddressWithOrWithoutFinalSlashAsksTheSame) {
    // An empty person list still counts as read.
    emby_.serve_persons({});
    EXPECT_TRUE(upload_person_images({service_.base_url(), "key-1"}).list_read);
    EXPECT_TRUE(upload_person_images({service_.base_url() + "/", "key-1"}).list_read);
    const std::vector<RecordedRequest> requests = service_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, requests[1].target);
}

// "../secret" is cleaned to "secret", so 头像/secret.jpg ("inside") is read and the file one level
// up is not. The identifier "../../Users/1" is counted as refused without any request.
TEST_F(Upload, HostileNamesAndIdentifiersStayInside) {
    // A file one level above 头像/ that a name with ".." would have reached.
    write_bytes(home_.path() + "/secret.jpg", "secret");
    put_portrait("secret", "inside");  // 头像/secret.jpg: what the cleaned name names
    emby_.serve_persons({{"../secret", "1"}, {"好人", "../../Users/1"}, {"/", "3"}});
    put_portrait("好人", "x");
    emby_.accept_images({"1"});

    const UploadCounts counts = upload_person_images(server());
    EXPECT_EQ(counts.uploaded, 1);
    EXPECT_EQ(counts.refused, 1);  // the identifier that is no identifier is never sent
    EXPECT_EQ(counts.missing, 1);  // "/" cleans to nothing
    ASSERT_EQ(emby_.uploads().size(), 1u);
    // This body proves that the file inside 头像/ was the one read.
    EXPECT_EQ(emby_.uploads()[0].body, base64_encode("inside"));
}

// The same three persons are served twice with the JSON fields in another order; 丙 has no
// portrait, so it is missing both times.
TEST_F(Upload, FieldsInAnotherOrderGiveTheSameUploads) {
    put_portrait("甲", "a");
    put_portrait("乙", "b");
    const std::vector<Person> persons{{"甲", "1"}, {"丙", "3"}, {"乙", "2"}};
    emby_.accept_images({"1", "2", "3"});

    emby_.serve_persons(persons);
    const UploadCounts first = upload_person_images(server());
    const std::vector<std::string> first_paths = uploaded_paths();
    // Clearing here leaves only the second run's uploads for uploaded_paths; without it the final
    // equality would compare four paths against two.
    service_.clear_requests();
    emby_.serve_persons_text(MediaServerFixture::persons_answer_reordered(persons));
    const UploadCounts second = upload_person_images(server());

    EXPECT_EQ(first_paths,
              (std::vector<std::string>{"/emby/Items/1/Images/Primary", "/emby/Items/2/Images/Primary"}));
    EXPECT_EQ(uploaded_paths(), first_paths);
    EXPECT_EQ(second.uploaded, first.uploaded);
    EXPECT_EQ(second.missing, first.missing);
}

// refresh_media_library returns an empty optional on success and a ServerProblem otherwise. A
// refused or unreachable call leaves the scan count at 1. media_server_configured needs both the
// address and the key to be non-empty.
TEST_F(Upload, TheLibraryScanIsAskedForWithTheKey) {
    emby_.accept_refresh();
    EXPECT_FALSE(refresh_media_library(server()));
    EXPECT_EQ(emby_.refreshes(), 1);
    const std::optional<ServerProblem> refused = refresh_media_library({service_.base_url(), "wrong"});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error, HttpError::none);
    EXPECT_EQ(refused->status, 401);
    const std::optional<ServerProblem> unreachable = refresh_media_library({"http://127.0.0.1:1", "key-1"});
    ASSERT_TRUE(unreachable);
    EXPECT_EQ(unreachable->error, HttpError::no_connection);
    EXPECT_EQ(emby_.refreshes(), 1);
    EXPECT_FALSE(media_server_configured({service_.base_url(), ""}));
    EXPECT_FALSE(media_server_configured({"", "key-1"}));
    EXPECT_TRUE(media_server_configured(server()));
}

// Jellyfin answers at the root, not under emby/, and reads the key from the Authorization header (its legacy
// api_key may be switched off): the list, the upload and the scan reach it all the same.
TEST_F(Upload, AJellyfinServerIsReachedAtTheRootWithTheKeyInTheHeader) {
    // Accepts only this exact Authorization value.
    const auto authorised = [](const RecordedRequest& request) {
        return request.header("Authorization") == "MediaBrowser Token=\"key-1\"";
    };
    // Routes sit at the root with no emby prefix, and each answers 401 without the header, so a
    // pass proves the key went in the header.
    service_.handle("GET", "/Persons", [&](const RecordedRequest& request) {
        if (!authorised(request)) return FakeService::Answer{.status = 401};
        return FakeService::Answer{.body = MediaServerFixture::persons_answer({{"甲", "7"}}),
                                   .content_type = "application/json"};
    });
    service_.handle("POST", "/Items/7/Images/Primary", [&](const RecordedRequest& request) {
        return FakeService::Answer{.status = authorised(request) ? 204 : 401};
    });
    service_.handle("POST", "/Library/Refresh", [&](const RecordedRequest& request) {
        return FakeService::Answer{.status = authorised(request) ? 204 : 401};
    });
    put_portrait("甲", "a");
    const UploadCounts counts = upload_person_images(server());
    // On failure the status is printed to help locate which check refused.
    EXPECT_TRUE(counts.list_read) << counts.list_problem.status;
    EXPECT_EQ(counts.uploaded, 1);
    EXPECT_FALSE(refresh_media_library(server()));
}

TEST(ParsePersons, ItemsNamesAndIdentifiers) {
    const auto persons = parse_persons(R"({"Items":[{"Name":"A \"quoted\" \u6f14","Id":"7"}]})");
    ASSERT_TRUE(persons);
    ASSERT_EQ(persons->size(), 1u);
    EXPECT_EQ((*persons)[0].name, "A \"quoted\" 演");
    EXPECT_EQ((*persons)[0].id, "7");
    EXPECT_FALSE(parse_persons(R"({"Items":{}})"));
    EXPECT_FALSE(parse_persons("not json"));
}

}  // namespace
}  // namespace velmora
