// The touch window's event handling: markers follow the touches, and a timed sweep takes away
// flagged markers whose touches have gone quiet.
#include <algorithm>
#include <vector>

#include "foundation/process_info.h"
#include "foundation/run_loop.h"
#include "shell/ZUTapspotView.h"
#include "shell/ZUTapspotWindow.h"
#include "ui/gesture.h"
#include "ui/table_view.h"
#include "ui/touch.h"

namespace {

// Seconds between sweeps. Each sweep schedules the next while the overlay has any subview, so
// markers are checked about every 0.1 s.
constexpr double kSweepDelay = 0.1;
// A flagged marker is faded out once uptime passes its touch timestamp plus 0.5 s. For example,
// with timestamp 10.0, a sweep at 10.6 fades it and a sweep at 10.4 keeps it.
constexpr double kTapspotTimeout = 0.5;

}  // namespace

// Markers are updated before the base window handles the event. A sweep is scheduled after every
// event, even while tracking is inactive.
void ZUTapspotWindow::sendEvent(const ui::Event& event) {
  if (active_) {
    for (const auto& touch : event.allTouches()) trackTouch(*touch);
  }
  ui::Window::sendEvent(event);
  scheduleTapspotRemoval();
}

void ZUTapspotWindow::trackTouch(const ui::Touch& touch) {
  switch (touch.phase()) {
    case ui::TouchPhase::Began:
    case ui::TouchPhase::Moved: {
      // The tag comes from the touch hash, so each touch finds the same marker through all its
      // phases.
      auto marker = markerWithTag(tapspotTag(touch.hash()));
      if (marker && marker->isFadingOut()) {
        // Its departure is bound to the old marker and leaves the new one alone.
        marker->removeFromSuperview();
        marker.reset();
      }
      // A marker is created both when none exists and when the fading one was just dropped.
      if (!marker) {
        marker = std::make_shared<ZUTapspotView>(touchImage());
        overlayWindow()->addSubview(marker);
      }
      refreshMarker(*marker, touch);
      break;
    }
    case ui::TouchPhase::Stationary: {
      auto marker = markerWithTag(tapspotTag(touch.hash()));
      // A stationary touch only refreshes a live marker and never creates one.
      if (marker && !marker->isFadingOut()) refreshMarker(*marker, touch);
      break;
    }
    case ui::TouchPhase::Ended:
    case ui::TouchPhase::Cancelled:
      // Ended and cancelled touches drop their marker by hash at once instead of waiting for a
      // sweep.
      removeTapspotWithHash(touch.hash(), false);
      break;
    default:
      break;
  }
}

// Both the timestamp and the removal flag are refreshed on every update, so the timeout counts
// from the touch's latest event.
void ZUTapspotWindow::refreshMarker(ZUTapspotView& marker, const ui::Touch& touch) {
  marker.setAlpha(touchAlpha_);
  marker.setCenter(touch.locationInView(overlayWindow().get()));
  marker.setTag(tapspotTag(touch.hash()));
  marker.setTimestamp(touch.timestamp());
  marker.setShouldAutomaticallyRemoveAfterTimeout(shouldAutomaticallyRemoveTapspotForTouch(touch));
}

void ZUTapspotWindow::scheduleTapspotRemoval() {
  // The flag keeps at most one sweep pending. The sweep clears it first so that it can schedule
  // the next one.
  if (tapspotRemovalScheduled_) return;
  tapspotRemovalScheduled_ = true;
  // The pending sweep holds the window, as a delayed call holds its target.
  auto self = std::static_pointer_cast<ZUTapspotWindow>(shared_from_this());
  foundation::RunLoop::main().performAfter(kSweepDelay, [self] { self->removeInactiveTapspots(); });
}

void ZUTapspotWindow::removeInactiveTapspots() {
  tapspotRemovalScheduled_ = false;
  const double uptime = foundation::ProcessInfo::processInfo().systemUptime();
  auto overlay = overlayWindow();
  // The loop walks a copy, so it is not disturbed if fadeOut changes the overlay's subviews.
  const std::vector<std::shared_ptr<ui::View>> views = overlay->subviews();
  for (const auto& view : views) {
    auto marker = std::dynamic_pointer_cast<ZUTapspotView>(view);
    if (!marker || !marker->shouldAutomaticallyRemoveAfterTimeout()) continue;
    // The marker found by its tag is this one: a tag has at most one marker.
    if (uptime > marker->timestamp() + kTapspotTimeout) fadeOut(marker, true);
  }
  // With an empty overlay, sweeps stop until the next event schedules one.
  if (!overlay->subviews().empty()) scheduleTapspotRemoval();
}

// Returns true only when the view hit by the touch, or an ancestor, is a table view cell with a
// swipe recognizer on the touch, or a table view with no recognizers on it. A touch with no view
// gives false.
bool ZUTapspotWindow::shouldAutomaticallyRemoveTapspotForTouch(const ui::Touch& touch) const {
  auto view = touch.view();
  if (!view) return false;
  auto hitView = view->hitTest(touch.locationInView(view.get()), nullptr);
  const auto& recognizers = touch.gestureRecognizers();
  const bool hasSwipe =
      std::any_of(recognizers.begin(), recognizers.end(), [](const auto& recognizer) {
        return dynamic_cast<const ui::SwipeGestureRecognizer*>(recognizer.get()) != nullptr;
      });
  for (auto current = hitView; current; current = current->superview()) {
    if (hasSwipe && dynamic_cast<const ui::TableViewCell*>(current.get())) return true;
    if (recognizers.empty() && dynamic_cast<const ui::TableView*>(current.get())) return true;
  }
  return false;
}
