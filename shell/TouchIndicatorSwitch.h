#pragma once
// What the view controller needs from the application delegate to switch the touch indicator,
// so that it does not have to know the delegate's class.

class TouchIndicatorSwitch {
 public:
  virtual ~TouchIndicatorSwitch() = default;
  virtual void setAlwaysShowTouches(bool alwaysShowTouches) = 0;
};
