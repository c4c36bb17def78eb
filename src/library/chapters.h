#pragma once
// The chapters a part's MP4 file carries: the marks the service gives (view points, an episode's opening and
// ending), made into a list without holes, and that list in ffmpeg's metadata form.
#include <cstdint>
#include <string>
#include <vector>

#include "library/video.h"

namespace velmora {

// The marks in order of their start, overlaps cut off at the next mark's start, and each stretch no mark
// covers (before, between, after, up to length_ms when it is known: above 0) as "正片". No marks: none.
std::vector<Chapter> chapter_list(std::vector<Chapter> marks, std::int64_t length_ms);

// The ";FFMETADATA1" text of the chapters (times in milliseconds), titles escaped as the format asks.
std::string ffmetadata_text(const std::vector<Chapter>& chapters);

}  // namespace velmora
