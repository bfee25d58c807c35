#pragma once
// Locale-free number formatting: the decimal separator is always a point.
#include <cstdint>
#include <string>

namespace foundation {

std::string formatF(double value);    // "%f" / "%lf": fixed notation, six digits after the point
std::string formatLD(int64_t value);  // "%ld"
std::string formatD(int32_t value);   // "%d"

}  // namespace foundation
