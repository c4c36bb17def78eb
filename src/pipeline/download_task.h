#pragma once
// One download of a part's stream: its identity, what it fetches, where it writes and how far it got.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "library/video.h"
#include "pipeline/task_problem.h"

namespace velmora {

using TaskId = std::int64_t;  // from 1, never reused within a session

// What the task fetches: the picture or the sound of a part fetched apart, or the part as one file.
enum class TaskKind { Picture, Sound, Whole };

enum class TaskState {
    Waiting,        // queued; a worker may have taken it and be preparing its transfer
    Repeat,         // queued again by the user
    LookupFailed,   // the video could not be read; never queued
    ServiceRefused, // the stream list answered with an error message
    InPictureFile,  // the sound of a pair that is fetched as one file by its picture task
    Exists,         // the file is on disk already, complete
    StartFailed,    // no transfer could be started, or it got no file
    WriteFailed,    // the video's folder could not be made or written (message: why)
    Started,
    Running,
    Retrying,       // a try of the transfer failed; the next starts after a pause (attempt of tries)
    DiskFull,       // the file system had no room; the part file stays for a later resume
    Done,           // the transfer got every byte
    Failed,         // the transfer ended short
    Merging,
    Merged,
    MergeFailed,
};

struct DownloadTask {
    TaskId id = 0;
    std::string bvid;
    std::string title;   // the video's title as the list shows it
    std::string part;    // the part's own title
    std::string height;  // the video's picture height as the service gives it
    std::string cid;
    int episode = 0;     // the part's number, from 1
    TaskKind kind = TaskKind::Whole;
    bool split = false;  // queued with picture and sound apart
    // The stream picked on the details page (quality code, plus 1000 for a coding other than H.264).
    std::optional<std::int64_t> chosen_stream;
    TaskId partner = 0;  // the other half of a pair, 0 for none

    TaskState state = TaskState::Waiting;
    // Why the task failed: set with every failure state, and otherwise only while Retrying (why the last try broke
    // off).
    TaskProblem problem;
    // What went wrong beside a file that came (a subtitle that could not be had).
    std::string note;
    std::string host;        // the host (and port) that served the file; empty until one did
    std::string media_path;  // the file the transfer writes; empty until a worker laid it out
    bool recorded = false;   // a worker has written the task's record
    std::int64_t total = 0;  // bytes announced; 0 when unknown
    std::int64_t done = 0;
    std::int32_t elapsed_ms = 0;
    float speed = 0.0f;      // KiB per second
    int attempt = 0;         // Retrying: the coming try, of tries
    int tries = 0;

    // The video, read once from its details document and shared by the tasks of one video; none for a video
    // that could not be read.
    std::shared_ptr<const Video> video;
    // The chapters the part's merge writes, as its worker found them; asked anew whenever a worker prepares it.
    std::vector<Chapter> chapters;

    // Another running process owns the task (in the shared store): this one shows it and never works on it.
    bool foreign = false;
};

// "视频", "音频", "单文件".
const char* kind_word(TaskKind kind);

// The task's record, as the list shows and copies it: the video's details document with the task's keys
// "cid序号", "视频part", "任务id", "分集序号", "音视分离", "音视状态", "自定义源" and, once laid out, "视频路径".
std::string task_record(const DownloadTask& task);

// Stable ASCII names, as the store and the command line's JSON lines keep them ("done", "merge-failed").
const char* state_name(TaskState state);
std::optional<TaskState> state_from_name(std::string_view name);
// "picture", "sound", "whole".
const char* kind_name(TaskKind kind);
std::optional<TaskKind> kind_from_name(std::string_view name);

// True for the states a task leaves only when queued again.
bool is_final(TaskState state);
// True for the final states that end without the file; a task in one always has its problem.
bool is_failure(TaskState state);
// True for a failed transfer or stream list whose way was the problem (no connection, a stall, a cut, a server
// error): worth trying again as it stands.
bool is_transport_failure(const DownloadTask& task);
// True when the task ended with its file complete: fetched, found on disk, merged, or inside its picture's file.
bool is_complete(TaskState state);

}  // namespace velmora
