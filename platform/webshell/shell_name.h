#pragma once
// Inside the shell: the web-view controller records the name of the configuration it loaded, which
// shellNameLowercase() answers from then on.
#include <string>

namespace webshell {

void setShellName(const std::string& name);

}  // namespace webshell
