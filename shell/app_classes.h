#pragma once
// The classes the app looks up by name: the application delegate "AppDelegate" and the plug-in
// classes that www/config.json names. Part of the composition root (main.cpp), kept apart so
// that the page-message fuzz target and the bridge benchmark build the same app.
void registerAppClasses();
