#pragma once
// Walks the window through its pages in each colour scheme and saves one picture of each, so the window can be
// looked at without a desktop (the program does this when VELMORA_SCREENSHOT_DIR names a folder, at the size
// VELMORA_SCREENSHOT_SIZE gives: "1280x800", or "max" for the whole screen).
#include <QString>

namespace velmora {

class MainWindow;

// Returns the number of pictures written.
int take_screenshots(MainWindow& window, const QString& folder);

}  // namespace velmora
