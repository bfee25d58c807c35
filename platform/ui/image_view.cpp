/*
 * Constructs an image view; a null image gives it an empty frame.
 */
#include "ui/image_view.h"

namespace ui {

// The base View is built before image_, so the size is read before the pointer is moved away.
ImageView::ImageView(std::shared_ptr<Image> image)
    : View(Rect{{0, 0}, image ? image->size() : Size{}}), image_(std::move(image)) {}

}  // namespace ui
