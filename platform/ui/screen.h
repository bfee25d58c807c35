#pragma once
// Screens: the main screen (bounds in the current orientation, scale, interface style) and
// attached external screens, which may mirror another screen.
// Main thread only.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "ui/geometry.h"

namespace ui {

inline constexpr const char* kScreenDidConnectNotification = "UIScreenDidConnectNotification";
inline constexpr const char* kScreenDidDisconnectNotification = "UIScreenDidDisconnectNotification";

struct TraitCollection {
  long userInterfaceStyle = 1;  // 0 unspecified, 1 light, 2 dark; other values pass through
};

class Screen : public std::enable_shared_from_this<Screen> {
 public:
  Screen(Rect bounds, double scale);

  static std::shared_ptr<Screen> mainScreen();
  // The main screen first, then attached screens in the order they connected.
  static std::vector<std::shared_ptr<Screen>> screens();
  // Whether screens offer mirroredScreen at all (a simulated older system does not).
  static bool respondsToMirroredScreen();
  static void setRespondsToMirroredScreen(bool responds);

  // Attach / detach an external screen; posts the connect / disconnect notification.
  // Both take the same time however many screens are attached (disconnecting the latest one).
  static void connect(const std::shared_ptr<Screen>& screen);
  static void disconnect(const std::shared_ptr<Screen>& screen);
  // Whether any of screens() has a mirroredScreen, answered without walking every attached
  // screen: only those that were given a screen to mirror are looked at.
  static bool anyScreenMirrors();
  // Tests and launch: replace the main screen and drop attached screens (no notifications).
  static void resetMain(Rect bounds, double scale, long userInterfaceStyle);

  Rect bounds() const { return bounds_; }
  void setBounds(Rect bounds) { bounds_ = bounds; }
  // Turns the screen: swaps width and height when the new orientation differs.
  void setOrientation(bool landscape);
  double scale() const { return scale_; }
  TraitCollection traitCollection() const { return traits_; }
  void setTraitCollection(TraitCollection traits) { traits_ = traits; }
  // The screen this one mirrors, or nullptr.
  std::shared_ptr<Screen> mirroredScreen() const { return mirrored_.lock(); }
  void setMirroredScreen(const std::shared_ptr<Screen>& screen);

 private:
  Rect bounds_;
  double scale_;
  TraitCollection traits_;
  std::weak_ptr<Screen> mirrored_;
  bool attached_ = false;  // in the attached list
};

}  // namespace ui
