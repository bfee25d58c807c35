#pragma once
// The operating-system socket behind a CivetWeb connection. CivetWeb does not hand it out, but the
// main loop must write to a page socket itself without blocking (a non-blocking send) and a stop
// must be able to cut a long download short; both need the descriptor.
struct mg_connection;

namespace webshell::host {

// The descriptor of the TCP connection this server accepted from the request's remote port, found
// by its address pair (unique among open connections); -1 when none matches. Call it on the
// connection's own thread: the descriptor stays this connection's until CivetWeb closes it after
// the connection's close handler (page sockets) or request handler (files) has returned.
int connectionSocket(const mg_connection* connection);

}  // namespace webshell::host
