#pragma once
// Prints an enum by its name in test failures and traces, not as an integer.
#include <cstddef>
#include <ostream>

namespace testing_support {

// `names` lists the enumerators in order, the first having the value `first`; a value outside
// the list prints as Type(N).
template <class Enum, size_t N>
std::ostream& printEnumName(std::ostream& out, Enum value, const char* type,
                            const char* const (&names)[N], int first = 0) {
  const int index = static_cast<int>(value) - first;
  if (index >= 0 && index < static_cast<int>(N)) return out << names[index];
  return out << type << "(" << static_cast<int>(value) << ")";
}

}  // namespace testing_support
