#pragma once
// Main thread only, like the whole view tree.
#include <memory>

#include "ui/image.h"
#include "ui/view.h"

namespace ui {

// A view that shows an image; made with an image, its frame takes the image's size at origin 0.
class ImageView : public View {
 public:
  explicit ImageView(std::shared_ptr<Image> image);
  const std::shared_ptr<Image>& image() const { return image_; }

 private:
  std::shared_ptr<Image> image_;
};

}  // namespace ui
