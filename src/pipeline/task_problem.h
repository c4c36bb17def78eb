#pragma once
// Why a task ended without its file, as a value: made where the failure happens, kept in the store as columns,
// and turned into words only in words/, the same for the window and velmora-cli.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/file_transfer.h"
#include "net/http_client.h"

namespace velmora {

enum class ProblemKind {
    None,
    ServiceRefused,      // code: the service's code; detail: its message
    HttpStatus,          // code: the status; detail: the host, when known
    Transport,           // code: a TransportFault; detail: the host, when known
    NoStreams,           // the stream list named no address for the task
    UnsupportedStreams,  // the stream list offers only a form this program does not fetch (FLV)
    NoLength,            // the answer announced no length: a whole body cannot be told from a cut one
    NotAStream,          // an error page instead of the stream, or a length other than the probe's
    DiskFull,            // code: bytes needed; other: bytes free; detail: the folder
    WriteError,          // code: errno; detail: the file or folder
    Symlink,             // detail: the file
    AnotherWriter,       // detail: the file
    LengthMismatch,      // code: the part's length; other: the server's; detail: the file
    FfmpegMissing,       // detail: the program looked for
    MergeFailed,         // detail: what went wrong, with the last line ffmpeg printed
    Lookup,              // code: a LookupFault
    Store,               // detail: the store's words
    Earlier,             // kept by an earlier version as words only (detail), or not at all
};

// What a request or a transfer ran into instead of an answer. The numbers are kept in the store.
enum class TransportFault { Refused = 1, TimedOut = 2, CutOff = 3, NoHost = 4, Certificate = 5, TooLarge = 6,
                            NoClient = 7, Other = 8 };

// Why a video's details could not be read, beyond the service's refusal and the transport.
enum class LookupFault { NoId = 1, NoAnswer = 2, Unreadable = 3, Unrecognised = 4 };

struct TaskProblem {
    ProblemKind kind = ProblemKind::None;
    std::int64_t code = 0;
    std::int64_t other = 0;
    std::string detail{};

    explicit operator bool() const { return kind != ProblemKind::None; }
    bool operator==(const TaskProblem&) const = default;
};

// Stable ASCII names, as the store and the command line's JSON lines keep them ("transport", "disk-full").
const char* problem_name(ProblemKind kind);
std::optional<ProblemKind> problem_from_name(std::string_view name);

// What a request to the service ran into (never HttpError::none).
TaskProblem transport_problem(HttpError error, std::string host = {});

// Why a transfer ended as it did (end other than Complete): always a problem, even when the transfer said
// nothing beyond how it ended.
TaskProblem transfer_problem(TransferEnd end, const TransferProblem& problem);

// Why a video could not be read, from the identifier found and how the details endpoint answered.
TaskProblem lookup_problem(const std::string& bvid, const std::string& answer_text, HttpError error, long status);

}  // namespace velmora
