#pragma once
// "getMessageData": hands the message extension's data to the page.
#include "webshell/invoked_command.h"
#include "webshell/plugin.h"

class GetData : public webshell::Plugin {
 public:
  GetData();

  // Fetches the message data, clears the design data, then answers OK with the fetched text
  // (null when there is none); the design data is cleared before the page has the answer. In the
  // application the view controller offers no message data: OK null, nothing else happens.
  void getMessageData(const webshell::InvokedCommand& command);
};
