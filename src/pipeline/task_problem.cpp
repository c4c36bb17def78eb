/*
 * Turns failures from the HTTP client, file transfers and video lookups into TaskProblem values,
 * and maps problem kinds to and from the stable names kept in the store. HttpError and
 * AddressFault are each folded into the shared TransportFault numbers, and that number is carried
 * in the problem's code.
 */
#include "pipeline/task_problem.h"

#include <charconv>
#include <utility>

#include "foundation/json.h"
#include "pipeline/enum_names.h"

namespace velmora {
namespace {

// Kinds by name, so a stored problem still reads when kinds are added.
constexpr std::pair<ProblemKind, const char*> kProblemNames[] = {
    {ProblemKind::None, ""},
    {ProblemKind::ServiceRefused, "service-refused"},
    {ProblemKind::HttpStatus, "http-status"},
    {ProblemKind::Transport, "transport"},
    {ProblemKind::NoStreams, "no-streams"},
    {ProblemKind::UnsupportedStreams, "unsupported-streams"},
    {ProblemKind::NoLength, "no-length"},
    {ProblemKind::NotAStream, "not-a-stream"},
    {ProblemKind::DiskFull, "disk-full"},
    {ProblemKind::WriteError, "write-error"},
    {ProblemKind::Symlink, "symlink"},
    {ProblemKind::AnotherWriter, "another-writer"},
    {ProblemKind::LengthMismatch, "length-mismatch"},
    {ProblemKind::FfmpegMissing, "ffmpeg-missing"},
    {ProblemKind::MergeFailed, "merge-failed"},
    {ProblemKind::Lookup, "lookup"},
    {ProblemKind::Store, "store"},
    {ProblemKind::Earlier, "earlier"},
};

// Errors with no TransportFault of their own become Other; no_connection counts as Refused.
TransportFault fault_of(HttpError error) {
    switch (error) {
        case HttpError::no_client: return TransportFault::NoClient;
        case HttpError::no_connection: return TransportFault::Refused;
        case HttpError::timed_out: return TransportFault::TimedOut;
        case HttpError::cut_off: return TransportFault::CutOff;
        case HttpError::certificate: return TransportFault::Certificate;
        case HttpError::too_large: return TransportFault::TooLarge;
        default: return TransportFault::Other;
    }
}

// Status is not a transport fault: transfer_problem turns it into HttpStatus before it would get
// here, so reaching this case only gives Other.
TransportFault fault_of(AddressFault fault) {
    switch (fault) {
        case AddressFault::TimedOut: return TransportFault::TimedOut;
        case AddressFault::NoHost: return TransportFault::NoHost;
        case AddressFault::NoConnection: return TransportFault::Refused;
        case AddressFault::CutOff: return TransportFault::CutOff;
        case AddressFault::Status: break;
    }
    return TransportFault::Other;
}

}  // namespace

// Both lookups walk kProblemNames, where None is spelled as the empty name.
const char* problem_name(ProblemKind kind) { return name_of(kProblemNames, kind); }
std::optional<ProblemKind> problem_from_name(std::string_view name) { return value_of(kProblemNames, name); }

TaskProblem transport_problem(HttpError error, std::string host) {
    return {.kind = ProblemKind::Transport, .code = static_cast<std::int64_t>(fault_of(error)), .detail = std::move(host)};
}

// A problem the transfer reported comes first, and the end decides only when the kind is None or
// the address list is empty. For example, DiskFull with a System problem gives WriteError with its
// errno, not DiskFull. Ends not named below become Transport with Other.
TaskProblem transfer_problem(TransferEnd end, const TransferProblem& problem) {
    switch (problem.kind) {
        case TransferProblemKind::Addresses:
            if (!problem.addresses.empty()) {
                // The last address tried tells what stands between the task and its file now.
                const AddressFailure& last = problem.addresses.back();
                if (last.fault == AddressFault::Status) {
                    return {.kind = ProblemKind::HttpStatus, .code = last.status, .detail = last.host};
                }
                return {.kind = ProblemKind::Transport, .code = static_cast<std::int64_t>(fault_of(last.fault)),
                        .detail = last.host};
            }
            break;
        case TransferProblemKind::System:
            return {.kind = ProblemKind::WriteError, .code = problem.error, .detail = problem.file};
        case TransferProblemKind::LockedByOther: return {.kind = ProblemKind::AnotherWriter, .detail = problem.file};
        case TransferProblemKind::LengthMismatch:
            return {.kind = ProblemKind::LengthMismatch, .code = problem.length, .other = problem.announced,
                    .detail = problem.file};
        case TransferProblemKind::Symlink: return {.kind = ProblemKind::Symlink, .detail = problem.file};
        case TransferProblemKind::None: break;
    }
    switch (end) {
        case TransferEnd::NoLength: return {.kind = ProblemKind::NoLength};
        case TransferEnd::NotAStream: return {.kind = ProblemKind::NotAStream};
        case TransferEnd::DiskFull: return {.kind = ProblemKind::DiskFull};
        case TransferEnd::WriteFailed: return {.kind = ProblemKind::WriteError, .detail = problem.file};
        default: return {.kind = ProblemKind::Transport, .code = static_cast<std::int64_t>(TransportFault::Other)};
    }
}

// The order of checks matters: a missing id first, then a transport error, then a non-JSON body
// with status 400 or above (a 502 HTML page gives HttpStatus 502), then an empty body, then an
// unreadable body. Only after these is a nonzero JSON code a refusal; a code of 0 or no code gives
// Unrecognised.
TaskProblem lookup_problem(const std::string& bvid, const std::string& answer_text, HttpError error, long status) {
    if (bvid.empty()) return {.kind = ProblemKind::Lookup, .code = static_cast<std::int64_t>(LookupFault::NoId)};
    if (error != HttpError::none) return transport_problem(error);
    Json document;
    const bool json = !answer_text.empty() && document.parse(answer_text);
    // An error page of a proxy or a gateway says less than its status.
    if (!json && status >= 400) return {.kind = ProblemKind::HttpStatus, .code = status};
    if (answer_text.empty()) return {.kind = ProblemKind::Lookup, .code = static_cast<std::int64_t>(LookupFault::NoAnswer)};
    if (!json) return {.kind = ProblemKind::Lookup, .code = static_cast<std::int64_t>(LookupFault::Unreadable)};
    // from_chars leaves number at 0 when the code is not numeric, so such a refusal carries code
    // 0; "-404" gives -404.
    const std::string code = document.serialize_at("code");
    if (!code.empty() && code != "0") {
        std::int64_t number = 0;
        std::from_chars(code.data(), code.data() + code.size(), number);
        return {.kind = ProblemKind::ServiceRefused, .code = number, .detail = document.get_text("message")};
    }
    return {.kind = ProblemKind::Lookup, .code = static_cast<std::int64_t>(LookupFault::Unrecognised)};
}

}  // namespace velmora
