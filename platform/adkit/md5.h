#pragma once
// MD5 digest (RFC 1321) through OpenSSL.
#include <string>
#include <string_view>

namespace adkit {

// The digest of the bytes as 32 lowercase hexadecimal digits; empty if the digest is unavailable.
std::string md5Hex(std::string_view bytes);

}  // namespace adkit
