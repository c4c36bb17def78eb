#pragma once
// The media server's person list and image upload, played by a FakeService.
//
//   FakeService service;
//   MediaServerFixture emby(service, "key-1");
//   emby.serve_persons({{"演示者", "101"}, {"路人", "102"}});
//   emby.accept_images({"101", "102"});
//   ... upload_person_images({service.base_url(), "key-1"}) ...
//   emby.uploads()   // the image requests, in order
#include <string>
#include <vector>

#include "service/media_server.h"
#include "support/fake_service.h"

namespace velmora {

class MediaServerFixture {
  public:
    MediaServerFixture(FakeService& service, std::string key);

    // The person list as the server writes it: Name, ServerId, Id, Type, then the image fields.
    static std::string persons_answer(const std::vector<Person>& persons);
    // The same persons with their fields in another order.
    static std::string persons_answer_reordered(const std::vector<Person>& persons);

    // GET /emby/Persons with the key answers the text; a wrong key gets 401.
    void serve_persons(const std::vector<Person>& persons);
    void serve_persons_text(const std::string& answer);
    // POST /emby/Items/<id>/Images/Primary with the key answers the status; a wrong key gets 401.
    void accept_images(const std::vector<std::string>& ids, int status = 204);
    // POST /emby/Library/Refresh with the key answers 204; a wrong key gets 401.
    void accept_refresh();

    std::vector<RecordedRequest> uploads() const;
    int refreshes() const;  // the scans asked for with the right key

  private:
    bool key_given(const RecordedRequest& request) const;

    FakeService& service_;
    std::string key_;
};

}  // namespace velmora
