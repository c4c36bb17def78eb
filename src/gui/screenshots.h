#pragma once
// Walks the window through its pages and saves one picture of each, so the window can be looked at without a
// desktop (the program does this when VELMORA_SCREENSHOT_DIR names a folder).
#include <QString>

namespace velmora {

class MainWindow;

// Returns the number of pictures written.
int take_screenshots(MainWindow& window, const QString& folder);

}  // namespace velmora
