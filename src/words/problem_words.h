#pragma once
// How a task's problem reads to a person, the same in the window (state cell, tip) and on velmora-cli's terminal.
#include <string>

#include "pipeline/task_problem.h"

namespace velmora {

// The few words the state cell adds to the state: "超时", "HTTP 403", "磁盘已满", "找不到ffmpeg"; never empty for
// a problem.
std::string problem_short_words(const TaskProblem& problem);

// All it says, for the tip and the terminal: "cdn.example:443: 连接超时", "磁盘已满: 需要 1.50MB, 剩余 0.20MB
// (/库/目录)", "服务答复 -404 啥都木有"; never empty for a problem.
std::string problem_words(const TaskProblem& problem);

}  // namespace velmora
