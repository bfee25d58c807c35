#pragma once
// One touch marker: an image view on the overlay window whose tag is the hash of the touch it
// marks.
#include <memory>

#include "ui/image_view.h"

class ZUTapspotView : public ui::ImageView {
 public:
  using ui::ImageView::ImageView;

  // Up-time of the latest touch event that refreshed the marker.
  double timestamp() const { return timestamp_; }
  void setTimestamp(double timestamp) { timestamp_ = timestamp; }

  // The timed sweep may take the marker away once it is older than the timeout.
  bool shouldAutomaticallyRemoveAfterTimeout() const {
    return shouldAutomaticallyRemoveAfterTimeout_;
  }
  void setShouldAutomaticallyRemoveAfterTimeout(bool remove) {
    shouldAutomaticallyRemoveAfterTimeout_ = remove;
  }

  // The marker's exit has begun: it is neither refreshed nor removed again.
  bool isFadingOut() const override { return fadingOut_; }
  void setFadingOut(bool fadingOut) { fadingOut_ = fadingOut; }

 private:
  double timestamp_ = 0;
  bool shouldAutomaticallyRemoveAfterTimeout_ = false;
  bool fadingOut_ = false;
};
