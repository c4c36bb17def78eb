#pragma once
// A part's subtitles (closed captions and the service's AI ones) as SRT files beside its video, named so that
// media servers read the language from the name: "<video>.zh-CN.srt", an AI one "<video>.zh.AI.srt".
#include <string>
#include <string_view>

namespace velmora {

// The SRT text of a subtitle document (JSON whose body[] holds from and to in seconds, and content), cues in
// the document's order and numbered from 1; empty when it holds no cue.
std::string subtitle_to_srt(std::string_view document);

// The file of a subtitle beside the part whose danmaku subtitle is ass_file ("<video>.ass"). language: the
// service's tag ("zh-CN", "ai-zh"), of which only letters, digits and "-" are kept; empty when nothing is
// left of it.
std::string subtitle_file_of(const std::string& ass_file, std::string_view language, bool ai);

}  // namespace velmora
