#pragma once
// The current device: interface idiom and system version.
// Main thread only.
#include <string>

#include "ui/geometry.h"

namespace ui {

enum class InterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };

class Device {
 public:
  static Device& current();

  InterfaceIdiom userInterfaceIdiom() const { return idiom_; }
  void setUserInterfaceIdiom(InterfaceIdiom idiom) { idiom_ = idiom; }
  // Whether the device answers the idiom query at all.
  bool respondsToUserInterfaceIdiom() const { return respondsToIdiom_; }
  void setRespondsToUserInterfaceIdiom(bool responds) { respondsToIdiom_ = responds; }

  const std::string& systemVersion() const { return systemVersion_; }
  void setSystemVersion(std::string version) { systemVersion_ = std::move(version); }
  // The running system is at least major.minor.patch (missing parts of the version count 0).
  bool isOperatingSystemAtLeast(int major, int minor = 0, int patch = 0) const;

  // The safe-area insets of a full-screen window in portrait (from the launch settings); windows
  // derive the landscape insets from them.
  EdgeInsets portraitSafeAreaInsets() const { return portraitSafeArea_; }
  void setPortraitSafeAreaInsets(EdgeInsets insets) { portraitSafeArea_ = insets; }

 private:
  InterfaceIdiom idiom_ = InterfaceIdiom::Phone;
  bool respondsToIdiom_ = true;
  std::string systemVersion_ = "17.0";
  EdgeInsets portraitSafeArea_{47, 0, 34, 0};
};

}  // namespace ui
