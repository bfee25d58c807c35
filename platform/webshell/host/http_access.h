#pragma once
// The pieces of a request that decide who may talk to the server (see http_routes.h), and the
// launch's secrets.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace webshell::host {

// "<name>:<port>", the name in any case (the port may be left out only when it is 80). Only this
// one name: a browser keeps cookies by host name, not by port, so the server's cookies must
// belong to a name no other local server is visited under.
bool isOwnHost(std::string_view host, std::string_view name, int port);
// "http://" followed by the own host.
bool isOwnOrigin(std::string_view origin, std::string_view name, int port);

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
