#pragma once
// The classes the app looks up by name: the application delegate "AppDelegate" and the plug-in
// classes that www/config.json names. Part of the composition root (main.cpp), kept apart so
// that the page-message fuzz target and the bridge benchmark build the same app.
void registerAppClasses();
// What the page side reaches besides the plug-ins: the device message routes ("touch",
// "orientation", "screen", "dismissAd") and the scene messages pushed at the end of each run-loop
// turn. Main thread, once.
void startPageServices();
