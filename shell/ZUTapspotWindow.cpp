#include "shell/ZUTapspotWindow.h"

#include <numbers>
#include <vector>

#include "foundation/process_info.h"
#include "foundation/run_loop.h"
#include "foundation/text.h"
#include "shell/ZUTapspotOverlayWindow.h"
#include "shell/ZUTapspotView.h"
#include "ui/animation.h"
#include "ui/graphics.h"
#include "ui/image.h"
#include "ui/screen.h"
#include "ui/touch.h"

namespace {

constexpr double kMarkerImageSide = 50;
constexpr double kMarkerRadius = 22;
constexpr double kMarkerLineWidth = 2;

}  // namespace

ZUTapspotWindow::ZUTapspotWindow(ui::Rect frame) : ui::Window(frame) {
  commonInit();
}

ZUTapspotWindow::~ZUTapspotWindow() {
  auto& center = foundation::NotificationCenter::defaultCenter();
  center.removeObserver(this, ui::kScreenDidConnectNotification);
  center.removeObserver(this, ui::kScreenDidDisconnectNotification);
}

void ZUTapspotWindow::commonInit() {
  strokeColor_ = ui::Color::black();
  fillColor_ = ui::Color{4 / 255.0, 179 / 255.0, 1.0, 1.0};
  touchAlpha_ = 0.5;
  fadeDuration_ = 0.3;
  // The registrations end in the destructor, so the raw pointer never outlives the window.
  auto& center = foundation::NotificationCenter::defaultCenter();
  center.addObserver(this, ui::kScreenDidConnectNotification,
                     [this](const foundation::Notification& note) { screenConnect(note); });
  center.addObserver(this, ui::kScreenDidDisconnectNotification,
                     [this](const foundation::Notification& note) { screenDisconnect(note); });
  updateTapspotsAreActive();
}

void ZUTapspotWindow::screenConnect(const foundation::Notification&) {
  updateTapspotsAreActive();
}

void ZUTapspotWindow::screenDisconnect(const foundation::Notification&) {
  updateTapspotsAreActive();
}

bool ZUTapspotWindow::anyScreenIsMirrored() const {
  if (!ui::Screen::respondsToMirroredScreen()) return false;
  // The walk over every screen, answered without visiting those that mirror nothing.
  return ui::Screen::anyScreenMirrors();
}

void ZUTapspotWindow::updateTapspotsAreActive() {
  bool active;
  if (alwaysShowTouches_) {
    active = true;
  } else if (foundation::boolValue(
                 foundation::ProcessInfo::processInfo().environment("DEBUG_TAPSPOT_WINDOW"))) {
    active = true;
  } else {
    active = anyScreenIsMirrored();
  }
  setActive(active);
}

void ZUTapspotWindow::setAlwaysShowTouches(bool alwaysShowTouches) {
  if (alwaysShowTouches != alwaysShowTouches_) {
    alwaysShowTouches_ = alwaysShowTouches;
    updateTapspotsAreActive();
  }
  // Also when the flag was off already, and also while debug or mirroring keep the window active.
  if (!alwaysShowTouches) removeInactiveTapspots2();
}

std::shared_ptr<ui::Window> ZUTapspotWindow::overlayWindow() {
  if (overlayWindow_) return overlayWindow_;
  overlayWindow_ = std::make_shared<ZUTapspotOverlayWindow>(frame());
  overlayWindow_->setUserInteractionEnabled(false);
  overlayWindow_->setWindowLevel(ui::kWindowLevelStatusBar);
  overlayWindow_->setBackgroundColor(ui::Color::clear());
  // Shown, but never the key window: the application keeps its own.
  overlayWindow_->setHidden(false);
  return overlayWindow_;
}

std::shared_ptr<ui::Image> ZUTapspotWindow::touchImage() {
  if (touchImage_) return touchImage_;
  ui::beginImageContext({kMarkerImageSide, kMarkerImageSide}, false, 0);
  auto circle = ui::BezierPath::arc({kMarkerImageSide / 2, kMarkerImageSide / 2}, kMarkerRadius, 0,
                                    2 * std::numbers::pi, true);
  circle.setLineWidth(kMarkerLineWidth);
  strokeColor().setStroke();
  fillColor().setFill();
  // The fill covers the inner half of the outline, leaving a thin ring outside it.
  circle.stroke();
  circle.fill();
  auto image = ui::imageFromCurrentImageContext();
  touchImage_ = image;  // no image: nothing cached, the next request draws again
  ui::endImageContext();
  return image;
}

std::shared_ptr<ZUTapspotView> ZUTapspotWindow::markerWithTag(long tag) {
  // Through the overlay's index of its subviews by tag: every touch of every event looks here.
  auto view = overlayWindow()->subviewWithTag(tag, [](const ui::View& candidate) {
    return dynamic_cast<const ZUTapspotView*>(&candidate) != nullptr;
  });
  return std::static_pointer_cast<ZUTapspotView>(view);
}

void ZUTapspotWindow::removeTapspotWithHash(uint64_t hash, bool animated) {
  if (auto marker = markerWithTag(tapspotTag(hash))) fadeOut(marker, animated);
}

void ZUTapspotWindow::fadeOut(const std::shared_ptr<ZUTapspotView>& marker, bool animated) {
  if (marker->isFadingOut()) return;
  bool animationsWereEnabled = false;
  if (animated) {
    animationsWereEnabled = ui::Animations::areAnimationsEnabled();
    ui::Animations::setAnimationsEnabled(true);
    ui::Animations::beginAnimations();
    ui::Animations::setAnimationDuration(fadeDuration_);
  }
  // Grow to twice the size about the same centre while fading to nothing.
  const ui::Point center = marker->center();
  const ui::Size size = marker->frame().size;
  marker->setFrame(
      ui::makeRect(center.x - size.width, center.y - size.height, 2 * size.width, 2 * size.height));
  marker->setAlpha(0);
  if (animated) {
    ui::Animations::commitAnimations();
    ui::Animations::setAnimationsEnabled(animationsWereEnabled);
  }
  marker->setFadingOut(true);
  // Bound to this marker, not its tag: a newer marker with the same tag stays.
  foundation::RunLoop::main().performAfter(fadeDuration_,
                                           [marker] { marker->removeFromSuperview(); });
}

void ZUTapspotWindow::removeInactiveTapspots2() {
  const std::vector<std::shared_ptr<ui::View>> markers = overlayWindow()->subviews();
  for (const auto& view : markers) {
    // The marker found by its tag is this one: a tag has at most one marker.
    if (auto marker = std::dynamic_pointer_cast<ZUTapspotView>(view)) fadeOut(marker, false);
  }
}
