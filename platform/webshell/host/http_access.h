#pragma once
// Who may talk to the server: only requests that name this server (Host), from a browser that has
// shown the launch's one-time token (session cookie), and on the bridge socket only pages of this
// server (Origin) that carry the per-launch secret its pages were given.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace webshell::host {

// "127.0.0.1:<port>" or "localhost:<port>" (the port may be left out only when it is 80).
bool isOwnHost(std::string_view host, int port);
// "http://" followed by one of the own hosts.
bool isOwnOrigin(std::string_view origin, int port);

// The value of one cookie in a Cookie header, if present.
std::optional<std::string> cookieValue(std::string_view cookieHeader, std::string_view name);

// The value of one parameter in a query string ("a=1&token=x"), not decoded; tokens are hex.
std::optional<std::string> queryValue(std::string_view query, std::string_view name);

// A fresh random 128-bit secret as 32 lowercase hex digits (OpenSSL's generator). Throws
// std::runtime_error when the generator fails.
std::string makeLaunchSecret();
// Bytes as lowercase hex digits, two per byte.
std::string lowercaseHex(const unsigned char* bytes, size_t size);
// Compares in time independent of where the texts differ.
bool sameSecret(std::string_view given, std::string_view expected);

}  // namespace webshell::host
