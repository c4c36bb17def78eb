#pragma once
// The download list's name, columns, state words and state colours, shared by everything that writes a row.
#include "foundation/form.h"

namespace velmora {

inline constexpr const char* kDownloadList = "超级列表框_下载列表";

inline constexpr int kRecordColumn = 0;  // the task record's JSON text
inline constexpr int kSizeColumn = 5;
inline constexpr int kDoneColumn = 6;
inline constexpr int kTimeColumn = 7;
inline constexpr int kSpeedColumn = 8;
inline constexpr int kStateColumn = 9;

inline constexpr const char* kStateDone = "完成";
inline constexpr const char* kStateStartFailed = "下载失败";  // no transfer could be started or it got no file

inline constexpr Argb kColourDone = 0xFF00ACFF;
inline constexpr Argb kColourFailed = 0xFFDC143C;  // crimson
inline constexpr Argb kColourMerged = 0xFF7FFF00;

}  // namespace velmora
