#pragma once
// "getBundleId": tells the pages whether they run in the application or in its message extension.
#include "webshell/invoked_command.h"
#include "webshell/plugin.h"

class GetBundleId : public webshell::Plugin {
 public:
  GetBundleId();

  // OK "extension" when the bundle identifier contains "QuilvorentaMessage" (case-sensitive, at
  // any position), else OK "app" (also without an identifier). Arguments are ignored.
  void getBundleId(const webshell::InvokedCommand& command);
};
