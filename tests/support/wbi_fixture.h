#pragma once
// Today's signed endpoints, played by a FakeService: the navigation answer that names the two key pictures,
// the visitor cookies, and a check of the WBI signature in front of any handler. The fake knows its mixing
// keys by heart (the first pair is the published test vector), so a fault in the program's key making shows.
//
//   FakeService service;
//   WbiFixture wbi(service);
//   wbi.serve_signed("/x/space/wbi/arc/search", listings.space_handler());  // -352 unless signed with the
//   key wbi.rotate_keys();                                                      // what was signed before is
//   stale
#include <memory>
#include <mutex>
#include <string>

#include "support/fake_service.h"

namespace velmora {

class WbiFixture {
  public:
    explicit WbiFixture(FakeService& service);

    // The mixing key of the pictures the navigation answer names now.
    std::string mixing_key() const;
    // The navigation answer names the next pair of pictures from now on.
    void rotate_keys();
    // Whether a request target's query carries a w_rid made with the current key, and a wts.
    bool signed_now(const std::string& target) const;
    // Answers -352 ("风控校验失败") for a request that is not signed now; passes the others to the handler.
    void serve_signed(const std::string& path, FakeService::Handler handler);

    static std::string buvid3() { return "5F1E2D3C-0000-4B5A-9788-796A5B4C3D2E00000infoc"; }
    static std::string buvid4() { return "A1B2C3D4-1111-2222-3333-444455556666-000000000-0000000000"; }

  private:
    FakeService& service_;
    struct Shared {
        std::mutex mutex;
        int pair = 0;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace velmora
