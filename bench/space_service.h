#pragma once
// The space the whole-program benchmarks queue: every video with its page and details answer (one part each,
// cids counting up from 70001), the space listing them newest first.
#include <string>
#include <vector>

#include "support/demo_catalogue.h"
#include "support/fake_service.h"
#include "support/listing_fixture.h"
#include "support/video_fixture.h"

namespace velmora {

inline constexpr int kBenchSpace = 321;

// Serves the space on the service, then calls serve (which returns when the benchmark ends).
template <typename Serve>
void serve_bench_space(FakeService& fake, const std::vector<std::string>& bvids, const Serve& serve) {
    VideoFixture fixture(fake);
    ListingFixture listings(fake);
    long long cid = 70001;
    for (const std::string& bvid : bvids) {
        const std::string details = demo_details_answer(
            {.bvid = bvid, .title = "视频 " + bvid, .parts = {"正片"}, .first_cid = cid++}, fake.base_url());
        fixture.serve_page(bvid, details);
        fixture.serve_details(bvid, details);
    }
    listings.serve_space(kBenchSpace, {.bvids = bvids});
    serve();
}

}  // namespace velmora
