/*
 * Decides whether a request comes from the server's own host and origin, reads single cookie and
 * query values out of headers, and makes and compares the launch's random secrets. Each helper
 * works only on string views it is given and keeps no state.
 */
#include "webshell/host/http_access.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <cctype>
#include <stdexcept>

namespace webshell::host {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// Splits at the last colon, so "Local:8080" matches name "local" on port 8080, while a bare
// "local" matches only on port 80. An empty own name never matches.
bool isOwnHost(std::string_view host, std::string_view ownName, int port) {
  std::string_view name = host;
  std::string_view portText;
  if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    portText = host.substr(colon + 1);
    if (portText != std::to_string(port)) return false;
  } else if (port != 80) {
    return false;
  }
  return !ownName.empty() && equalsIgnoringCase(name, ownName);
}

bool isOwnOrigin(std::string_view origin, std::string_view ownName, int port) {
  constexpr std::string_view scheme = "http://";
  if (origin.size() <= scheme.size() ||
      !equalsIgnoringCase(origin.substr(0, scheme.size()), scheme)) {
    return false;
  }
  return isOwnHost(origin.substr(scheme.size()), ownName, port);
}

// Pairs are split on ';', with spaces and tabs trimmed around names and values. Pieces without '='
// are skipped, the name must match exactly (case counts), and the first match wins.
std::optional<std::string> cookieValue(std::string_view cookieHeader, std::string_view name) {
  while (!cookieHeader.empty()) {
    auto end = cookieHeader.find(';');
    std::string_view pair = trimmed(cookieHeader.substr(0, end));
    cookieHeader =
        end == std::string_view::npos ? std::string_view{} : cookieHeader.substr(end + 1);
    auto equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    if (trimmed(pair.substr(0, equals)) == name)
      return std::string(trimmed(pair.substr(equals + 1)));
  }
  return std::nullopt;
}

std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    auto end = query.find('&');
    std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    auto equals = pair.find('=');
    // No trimming here. A bare "token" with no '=' matches and yields an empty value, because
    // substr(0, npos) is the whole pair.
    if (pair.substr(0, equals) == name) {
      return std::string(equals == std::string_view::npos ? std::string_view{}
                                                          : pair.substr(equals + 1));
    }
  }
  return std::nullopt;
}

std::string lowercaseHex(const unsigned char* bytes, size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // High nibble first, so the byte 0xA5 becomes "a5".
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0xf];
  }
  return text;
}

std::string makeLaunchSecret() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("no random bytes for the bridge secret");
  }
  return lowercaseHex(bytes.data(), bytes.size());
}

bool sameSecret(std::string_view given, std::string_view expected) {
  // Lengths are checked before any bytes are compared. An empty expected secret never matches, so
  // a secret that was never set accepts nothing.
  return given.size() == expected.size() && !expected.empty() &&
         CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

}  // namespace webshell::host
