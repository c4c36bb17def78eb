#pragma once
// A part's picture taken from its media file by ffmpeg, for parts the service lists no picture of.
#include <string>

namespace velmora {

// The frame at a tenth of the media's length as a JPEG file at picture, written only when picture is missing
// and never through a link. False with the reason (when asked for) when ffmpeg made no picture.
bool write_frame_picture(const std::string& media, const std::string& picture, const std::string& ffmpeg,
                         std::string* reason = nullptr);

}  // namespace velmora
