/*
 * Finds the operating-system descriptor behind a CivetWeb connection by walking the process's open
 * descriptors under /proc/self/fd. Each descriptor that is a socket has its local and peer ports
 * compared with the ports the library reports for the request. The first descriptor where both
 * ports match is returned, and -1 is returned when none matches.
 */
#include "webshell/host/http_connection_socket.h"

#include <arpa/inet.h>
#include <civetweb.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace webshell::host {

namespace {

int portOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  // Any other address family gives -1, which never equals a real port, so such a socket never
  // matches.
  return -1;
}

bool isConnection(int fd, int localPort, int remotePort) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return false;
  sockaddr_storage local{}, remote{};
  socklen_t localLength = sizeof local, remoteLength = sizeof remote;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0) {
    return false;
  }
  // The server listens on the loopback address only, so the two ports name the connection.
  return portOf(local) == localPort && portOf(remote) == remotePort;
}

}  // namespace

int connectionSocket(const mg_connection* connection) {
  const mg_request_info* request = mg_get_request_info(connection);
  if (request == nullptr) return -1;
  // The directory stream holds a descriptor of its own while it is open. That descriptor is
  // skipped below, so it is never probed as a candidate.
  std::unique_ptr<DIR, int (*)(DIR*)> descriptors(opendir("/proc/self/fd"), closedir);
  if (!descriptors) return -1;
  const int own = dirfd(descriptors.get());
  while (const dirent* entry = readdir(descriptors.get())) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Entries that are not whole numbers, such as "." and "..", fail the parse and are passed
    // over.
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    if (isConnection(static_cast<int>(fd), request->server_port, request->remote_port)) return static_cast<int>(fd);
  }
  return -1;
}

}  // namespace webshell::host
