#pragma once
// "send": runs one command of the view controller's settings command table and answers its text.
#include "webshell/invoked_command.h"
#include "webshell/plugin.h"

class SendCommand : public webshell::Plugin {
 public:
  SendCommand();

  // Argument 0 is the command name, argument 1 its parameter; further arguments are ignored.
  // Always answers OK, with the table's text (null when a getter finds nothing stored). A view
  // controller without a command table runs nothing and answers "", as the table does for a
  // command it does not know.
  void send(const webshell::InvokedCommand& command);
};
