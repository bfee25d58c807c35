#pragma once
// The touch-marker picture the browser draws: the image of a marker (an image view directly on a
// shown window at or above the status-bar level, where the scene finds markers). Main thread.
#include <memory>

namespace ui {
class Image;
}

namespace webshell::host {

// The image of the first marker on screen, or nullptr while there is none.
std::shared_ptr<ui::Image> markerImageOnScreen();

}  // namespace webshell::host
