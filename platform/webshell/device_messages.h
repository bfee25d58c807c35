#pragma once
// The simulated device's input from the page side. Main thread only, like the router it installs
// into.

namespace webshell {

// Routes the device messages of the bridge protocol: "touch" (an event for the key window; touch
// ids are the touches' identities), "orientation" (the main screen's bounds swap), "screen"
// (an external screen connects or disconnects, mirrored or not) and "dismissAd" (closes the
// full-screen controller presented by the key window's root view controller). The composition
// root installs them once, before the app starts. Also adds the main screen's size to the scene
// ("screen":{"width","height"} in points), once.
void installDeviceMessageRoutes();
// Tests: forget the live touches, the external screens connected through messages and the
// screen's slot in the scene (Scene::reset drops it).
void resetDeviceMessageState();

}  // namespace webshell
