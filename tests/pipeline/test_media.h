#pragma once
// Tiny media made by ffmpeg itself: a picture-only and a sound-only file, as a part's two streams arrive.
#include <string>
#include <vector>

#include "support/demo_catalogue.h"

namespace velmora {

struct TestMedia {
    std::string picture;  // MPEG-4 video, one second, no sound
    std::string sound;    // AAC, one second, no picture
};

// Made once per test program in a folder of its own; empty paths when ffmpeg could not make them.
const TestMedia& test_media();

// Media bytes for the demo video: test_media()'s picture and sound, and the two joined into one file; empty
// when ffmpeg could not make them.
const DemoMedia& demo_media();

// Today's codings: an H.265 and an AV1 picture, an E-AC-3 (Dolby) and a FLAC (Hi-Res) sound; made on first
// use, in the same folder.
struct TodaysMedia {
    std::string hevc;
    std::string av1;
    std::string dolby;
    std::string flac;
};
const TodaysMedia& todays_media();

// The codec types of the file's streams in order ("video", "audio"), as ffprobe reports them.
std::vector<std::string> stream_types(const std::string& file);
// The codec names of the file's streams in order ("hevc", "eac3"), as ffprobe reports them.
std::vector<std::string> stream_codecs(const std::string& file);

}  // namespace velmora
