#pragma once
// The application's main window, which marks every finger on the screen while it is active. The
// markers live in an overlay window above the application, so they never take touches.
#include <cstdint>
#include <memory>

#include "foundation/notification_center.h"
#include "ui/color.h"
#include "ui/window.h"

namespace ui {
class Image;
class Touch;
}  // namespace ui
class ZUTapspotView;

class ZUTapspotWindow : public ui::Window {
 public:
  // Always made through std::make_shared: delayed calls hold the window.
  explicit ZUTapspotWindow(ui::Rect frame);
  ~ZUTapspotWindow() override;

  // The window that holds the markers, made on first use over this window's frame.
  std::shared_ptr<ui::Window> overlayWindow();
  bool hasOverlayWindow() const { return overlayWindow_ != nullptr; }

  bool isActive() const { return active_; }
  void setActive(bool active) { active_ = active; }
  bool tapspotRemovalScheduled() const { return tapspotRemovalScheduled_; }
  void setTapspotRemovalScheduled(bool scheduled) { tapspotRemovalScheduled_ = scheduled; }

  // The marker image every marker shows, drawn once on first use.
  std::shared_ptr<ui::Image> touchImage();
  bool hasTouchImage() const { return touchImage_ != nullptr; }

  double touchAlpha() const { return touchAlpha_; }
  double fadeDuration() const { return fadeDuration_; }
  ui::Color strokeColor() const { return strokeColor_; }
  ui::Color fillColor() const { return fillColor_; }

  // The user's switch; switching off takes every live marker away at once.
  bool alwaysShowTouches() const { return alwaysShowTouches_; }
  void setAlwaysShowTouches(bool alwaysShowTouches);

  // Screen observers: a screen that connects or disconnects may start or end mirroring.
  void screenConnect(const foundation::Notification& notification);
  void screenDisconnect(const foundation::Notification& notification);
  bool anyScreenIsMirrored() const;
  void updateTapspotsAreActive();

  // Takes the marker of a touch away: at once, or grown and faded over fadeDuration when
  // animated; either way it leaves the overlay window fadeDuration later.
  void removeTapspotWithHash(uint64_t hash, bool animated);
  // The switch-off removal of every marker that is not already fading.
  void removeInactiveTapspots2();

  // Marker work for each touch while active, then the base delivery, then the timed sweep.
  void sendEvent(const ui::Event& event) override;
  void scheduleTapspotRemoval();
  void removeInactiveTapspots();
  bool shouldAutomaticallyRemoveTapspotForTouch(const ui::Touch& touch) const;

 private:
  void commonInit();
  // The overlay window's marker with this tag. Markers sit directly on the overlay window, and
  // the window's own tag must never be mistaken for a marker's (a touch may well have hash 0).
  // Found in constant time through the overlay's index of its subviews by tag.
  std::shared_ptr<ZUTapspotView> markerWithTag(long tag);
  void fadeOut(const std::shared_ptr<ZUTapspotView>& marker, bool animated);
  void trackTouch(const ui::Touch& touch);
  void refreshMarker(ZUTapspotView& marker, const ui::Touch& touch);

  std::shared_ptr<ui::Window> overlayWindow_;
  bool active_ = false;
  bool tapspotRemovalScheduled_ = false;
  std::shared_ptr<ui::Image> touchImage_;
  double touchAlpha_ = 0;
  double fadeDuration_ = 0;
  ui::Color strokeColor_;
  ui::Color fillColor_;
  bool alwaysShowTouches_ = false;
};

// A touch's hash as a view tag, bit for bit.
inline long tapspotTag(uint64_t hash) {
  return static_cast<long>(hash);
}
