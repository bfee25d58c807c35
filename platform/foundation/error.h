#pragma once
// Error objects: a domain, a numeric code and a human-readable description.
#include <cstdint>
#include <string>

namespace foundation {

struct Error {
  std::string domain;
  int64_t code = 0;
  std::string localizedDescription;

  // The full description, as the platform formats it:
  //   Error Domain=<domain> Code=<code> "<localizedDescription>"
  //   UserInfo={NSLocalizedDescription=<localizedDescription>}
  std::string description() const;
};

}  // namespace foundation
