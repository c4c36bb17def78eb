/*
 * Takes one frame from a media file with ffmpeg and writes it as a JPEG picture, going through a
 * temporary file beside the picture. The temporary is first made as a new file of our own, ffmpeg
 * overwrites it, its bytes are read back and written under the picture's name, and the temporary
 * is removed whatever happened. The first failure met becomes the reason, and every later step is
 * skipped.
 */
#include "pipeline/frame_picture.h"

#include <filesystem>
#include <system_error>

#include "library/whole_file.h"
#include "pipeline/command.h"
#include "pipeline/merge.h"

namespace velmora {

bool write_frame_picture(const std::string& media, const std::string& picture, const std::string& ffmpeg,
                         std::string* reason) {
    const std::string temporary = picture + ".part";
    std::error_code error;
    // A temporary left by an earlier run is removed first, since write_own_file refuses a name
    // that already exists.
    std::filesystem::remove(temporary, error);
    std::string why;
    if (!write_own_file(temporary, "")) why = temporary + ": 无法写入";
    // Past the first frames, which are often black; a length ffprobe cannot tell takes the first one.
    const double seconds = media_seconds(ffmpeg, media);
    // Example: a 120-second file is read at 12 seconds; a length of 0 or -1 gives 0.
    const std::string at = std::to_string(seconds > 0 ? seconds / 10 : 0.0);
    if (why.empty()) {
        const CommandResult run = run_command({ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-ss", at,
                                               "-i", ffmpeg_file_argument(media), "-frames:v", "1", "-update", "1",
                                               "-c:v", "mjpeg", "-f", "image2", ffmpeg_file_argument(temporary)});
        if (!run.started) why = "无法启动 " + ffmpeg;
        else if (run.exit_code != 0) why = ffmpeg + " 退出码 " + std::to_string(run.exit_code);
    }
    std::string bytes;
    // ffmpeg can end with 0 yet write nothing, so an empty file counts as no picture.
    if (why.empty() && (!read_whole_file(temporary, bytes) || bytes.empty())) why = "没有取到画面";
    if (why.empty() && !write_whole_file(picture, bytes, false)) why = picture + ": 无法写入";
    std::filesystem::remove(temporary, error);
    if (why.empty()) return true;
    if (reason) *reason = why;
    return false;
}

}  // namespace velmora
