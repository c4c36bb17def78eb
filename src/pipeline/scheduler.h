#pragma once
// The scheduler: producers only fill the task queue; once a second the window's timer 线程时钟 looks at it
// and starts a worker while fewer transfers run than 编辑框_最大线程 allows. The same tick keeps the window
// title current and watches the clipboard for video identifiers.
namespace velmora {

// The tick of 线程时钟, on the window's thread: starts at most one worker, writes the title, and, when
// 选择框_监控剪辑版 is ticked, takes a newly copied BV identifier into both link boxes and looks it up.
void on_scheduler_tick();

// The + and − buttons beside 编辑框_最大线程: one more or one fewer, kept between 1 and 10.
void on_max_threads_plus();
void on_max_threads_minus();

}  // namespace velmora
