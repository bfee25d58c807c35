/*
 * Copies the launch settings into the main screen and the current device for the simulated run.
 */
#include "ui/application.h"
#include "ui/device.h"
#include "ui/screen.h"

namespace ui {

void configureDevice(const foundation::LaunchSettings& settings) {
  Screen::resetMain(makeRect(0, 0, settings.screenWidth, settings.screenHeight), settings.scale,
                    settings.interfaceStyle);
  Device& device = Device::current();
  // Any idiom other than "pad" gives Phone.
  device.setUserInterfaceIdiom(settings.idiom == "pad" ? InterfaceIdiom::Pad
                                                       : InterfaceIdiom::Phone);
  device.setRespondsToUserInterfaceIdiom(true);
  device.setSystemVersion(settings.iosVersion);
  const auto& area = settings.safeArea;
  // Elements 0 to 3 fill top, left, bottom and right, in that order.
  device.setPortraitSafeAreaInsets({area[0], area[1], area[2], area[3]});
}

}  // namespace ui
