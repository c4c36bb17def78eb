#include "foundation/regex.h"

#include <cctype>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "foundation/text.h"

namespace velmora {

namespace {

// Backtracking budget of one search: far above what the program's patterns need on pages of several
// megabytes, low enough that a catastrophic pattern gives up within a fraction of a second.
constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kDepthLimit = 100'000;
constexpr std::size_t kJitStackMax = 8 * 1024 * 1024;

constexpr std::size_t kUnset = static_cast<std::size_t>(-1);

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

// One match context and JIT stack per thread: cheap to reuse, never shared between threads.
pcre2_match_context* thread_match_context() {
    thread_local const auto holder = [] {
        struct Holder {
            std::unique_ptr<pcre2_match_context, MatchContextDeleter> context;
            std::unique_ptr<pcre2_jit_stack, JitStackDeleter> stack;
        } h;
        h.context.reset(pcre2_match_context_create(nullptr));
        if (h.context) {
            pcre2_set_match_limit(h.context.get(), kMatchLimit);
            pcre2_set_depth_limit(h.context.get(), kDepthLimit);
            h.stack.reset(pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr));
            if (h.stack) pcre2_jit_stack_assign(h.context.get(), nullptr, h.stack.get());
        }
        return h;
    }();
    return holder.context.get();
}

}  // namespace

struct Regex::Compiled {
    std::string pattern;
    std::uint32_t options = 0;
    pcre2_code* code = nullptr;

    Compiled() = default;
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;
    ~Compiled() { pcre2_code_free(code); }
};

bool Regex::execute(std::string_view pattern, std::string_view subject, std::optional<bool> case_sensitive,
                    std::optional<bool> multi_line, std::optional<bool> global,
                    std::optional<bool> quote_substitution) {
    subject_.clear();
    offsets_.clear();
    groups_ = 0;

    std::string text(pattern);
    if (quote_substitution.value_or(false)) {
        static constexpr std::string_view kQuote = "#引号";
        for (std::size_t pos = text.find(kQuote); pos != std::string::npos; pos = text.find(kQuote, pos + 1))
            text.replace(pos, kQuote.size(), "\"");
    }

    // ECMAScript behaviour on PCRE2: \u and \x as JavaScript reads them, "[]" and "[^]" as empty and
    // any-character classes, a reference to an unset group matching empty, "$" only at the very end outside
    // multi-line mode. \d \w \s stay ASCII (no UCP); UTF mode keeps a Chinese character one character, and
    // invalid bytes in the subject merely never match.
    std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS |
                            PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
    if (!case_sensitive.value_or(false)) options |= PCRE2_CASELESS;
    if (multi_line.value_or(true)) options |= PCRE2_MULTILINE;

    if (!compiled_ || compiled_->pattern != text || compiled_->options != options) {
        compiled_.reset();
        std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(pcre2_compile_context_create(nullptr));
        if (!context) return false;
        pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
        int error = 0;
        PCRE2_SIZE error_offset = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options, &error,
                                         &error_offset, context.get());
        if (!code) return false;
        auto compiled = std::make_shared<Compiled>();
        compiled->pattern = std::move(text);
        compiled->options = options;
        compiled->code = code;
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter still answers
        compiled_ = std::move(compiled);
    }

    std::uint32_t capture_count = 0;
    pcre2_pattern_info(compiled_->code, PCRE2_INFO_CAPTURECOUNT, &capture_count);
    groups_ = capture_count;

    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(compiled_->code, nullptr));
    if (!data) return true;
    subject_.assign(subject);
    const auto* units = reinterpret_cast<PCRE2_SPTR>(subject_.data());
    const std::size_t length = subject_.size();
    const bool all = global.value_or(true);
    pcre2_match_context* context = thread_match_context();
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());

    std::size_t offset = 0;
    while (offset <= length) {
        // Any failure, the exhausted backtracking budget included, ends the search with what was found.
        const int rc = pcre2_match(compiled_->code, units, length, offset, 0, data.get(), context);
        if (rc <= 0) break;
        for (std::size_t group = 0; group <= groups_; ++group) {
            const bool set = group < static_cast<std::size_t>(rc) && ovector[2 * group] != PCRE2_UNSET;
            offsets_.push_back(set ? ovector[2 * group] : kUnset);
            offsets_.push_back(set ? ovector[2 * group + 1] : kUnset);
        }
        if (!all) break;
        const std::size_t start = ovector[0], end = ovector[1];
        if (end > start) {
            offset = end;
        } else if (start >= length) {
            break;
        } else {
            offset = start + utf8_char_length(subject_, start);  // an empty match moves on by one character
        }
    }
    return true;
}

int Regex::count() const {
    const std::size_t per_match = 2 * (groups_ + 1);
    return static_cast<int>(offsets_.size() / per_match);
}

std::string Regex::span(std::size_t match, std::size_t group) const {
    const std::size_t index = 2 * (match * (groups_ + 1) + group);
    const std::size_t start = offsets_[index], end = offsets_[index + 1];
    if (start == kUnset || end <= start) return {};
    return subject_.substr(start, end - start);
}

std::string Regex::match_text(int match) const {
    if (match < 1 || match > count()) return {};
    return span(static_cast<std::size_t>(match - 1), 0);
}

std::string Regex::submatch(int match, int group) const {
    if (match < 1 || match > count() || group < 1 || static_cast<std::size_t>(group) > groups_) return {};
    return span(static_cast<std::size_t>(match - 1), static_cast<std::size_t>(group));
}

int Regex::group_count() const { return count() > 0 ? static_cast<int>(groups_) : 0; }

std::string literal_pattern(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c))) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace velmora
