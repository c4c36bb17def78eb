/*
 * Declares the get command's options on a CLI11 subcommand, along with the quality, codec and
 * danmaku-source options that other commands share, and turns a parsed quality and codec into a
 * stream code. Quality, codec and source each pass through a transform that maps the typed name to
 * the value stored, so the option variables hold numbers or enum values, not text. chosen_stream
 * then combines the quality with the asked or the settings' codec into the number a video is
 * queued with.
 */
#include "cli/get_options.h"

#include <CLI/CLI.hpp>

#include <map>

namespace velmora {

void add_quality_option(CLI::App& command, std::optional<std::int64_t>& quality) {
    // Either the name or the service's own code (80, 116, 120 ...) is taken.
    const std::map<std::string, std::int64_t> qualities{
        {"240P", 6},     {"360P", 16},    {"480P", 32},   {"720P", 64},  {"720P60", 74}, {"1080P", 80},
        {"1080P+", 112}, {"1080P60", 116}, {"4K", 120},   {"HDR", 125},  {"Dolby", 126}, {"8K", 127},
    };
    static constexpr const char* kNames = "240P, 360P, 480P, 720P, 720P60, 1080P, 1080P+, 1080P60, 4K, HDR, Dolby or 8K";
    // A name becomes its code; a wrong value is answered with what is allowed, not with the parser's tables.
    const auto to_code = [qualities](std::string& text) -> std::string {
        for (const auto& [name, code] : qualities) {
            if (CLI::detail::to_lower(name) == CLI::detail::to_lower(text) || std::to_string(code) == text) {
                text = std::to_string(code);
                return {};
            }
        }
        std::string codes;
        // The map orders by name, so the codes come out in that order ("1080P" 80, "1080P+" 112,
        // "1080P60" 116, "240P" 6 ...), not by size.
        for (const auto& [name, code] : qualities) codes += (codes.empty() ? "" : ", ") + std::to_string(code);
        return "unknown quality " + text + "; one of " + kNames + ", or a quality code: " + codes;
    };
    command.add_option("--quality", quality,
                       std::string("the picture's quality: ") + kNames +
                           ", or the service's quality code; the highest there is when the video lacks it (default: "
                           "the highest)")
        ->transform(CLI::Validator(to_code, ""))
        ->type_name("QUALITY");
}

void add_codec_option(CLI::App& command, std::optional<int>& codec) {
    // Several spellings share one number; ignore_case lets "hevc" or "h.265" through, and any
    // other name is rejected at parse time.
    const std::map<std::string, int> codecs{{"H.264", 0}, {"H264", 0}, {"AVC", 0}, {"H.265", 1},
                                            {"H265", 1},  {"HEVC", 1}, {"AV1", 2}};
    command.add_option("--codec", codec, "the picture's coding: H.264, H.265 or AV1 (default: the settings' 默认编码)")
        ->transform(CLI::CheckedTransformer(codecs, CLI::ignore_case).description(""))
        ->type_name("CODEC");
}

void add_danmaku_source_option(CLI::App& command, std::optional<DanmakuSource>& source) {
    const std::map<std::string, DanmakuSource> sources{{"segments", DanmakuSource::segments},
                                                       {"xml", DanmakuSource::xml}};
    command.add_option("--danmaku-source", source,
                       "where the parts' comments are read: segments (every comment, the XML when they fail) or xml "
                       "(the capped XML alone) (default: the settings' 弹幕来源)")
        ->transform(CLI::CheckedTransformer(sources, CLI::ignore_case).description(""))
        ->type_name("SOURCE");
}

void add_get_options(CLI::App& get, GetOptions& options) {
    get.add_option("--threads", options.threads, "transfers at once (default: the settings' worker limit)")
        ->check(CLI::Range(1, 64))
        ->type_name("N");
    get.add_flag("--json", options.json, "one JSON object per finished task on standard output");
    get.add_flag("-q,--quiet", options.quiet, "no progress lines and no summary on standard error, only failures");
    get.add_option("--folder", options.folder,
                   "the library folder for this run (default: the settings' download folder)")
        ->check(CLI::Validator(CLI::ExistingDirectory).description(""))
        ->type_name("DIR");
    add_quality_option(get, options.quality);
    add_codec_option(get, options.codec);
    get.add_flag("--whole-collection", options.whole_collection,
                 "a video that belongs to a collection downloads the whole collection, a bangumi episode its "
                 "whole season (default: the video or episode alone)");
    get.add_option("LINK", options.links,
                   "a video (its BV identifier, av number or page), a short link, an uploader's space, its video "
                   "tab, a listing page or a search of it, a favourites list, a collection, a series, the "
                   "watch-later list or a bangumi or film (ssN, mdN, epN): every video it lists is downloaded; "
                   "an argument may hold several links, one a line")
        ->required();
}

std::optional<std::int64_t> chosen_stream(const GetOptions& options, int settings_codec) {
    // No quality means no stream, whatever the codec. Otherwise, for example, --quality 1080P (80)
    // with --codec H.265 (1) gives 1080; with no --codec and a settings codec of 2 it gives 2080.
    if (!options.quality) return std::nullopt;
    return *options.quality + 1000 * options.codec.value_or(settings_codec);
}

}  // namespace velmora
