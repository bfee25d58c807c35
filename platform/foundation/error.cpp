/*
 * Formats an Error in the platform's description layout, with the code in locale-free decimal.
 */
#include "foundation/error.h"

#include "foundation/format.h"

namespace foundation {

std::string Error::description() const {
  return "Error Domain=" + domain + " Code=" + formatLD(code) + " \"" + localizedDescription +
         "\" UserInfo={NSLocalizedDescription=" + localizedDescription + "}";
}

}  // namespace foundation
