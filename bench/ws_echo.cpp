// A bare WebSocket echo server on CivetWeb, the baseline for the page-side bridge benchmark
// (bench/page_bridge.mjs): the same library and the same loopback, without the app behind it.
// Serves one empty page at "/" so that the browser measures from a page of the same origin.
//
//   bench_ws_echo [PORT]    prints "ws_echo: listening on 127.0.0.1:PORT", runs until stdin ends
#include <civetweb.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

int servePage(mg_connection* conn, void*) {
  static const char kPage[] = "<!doctype html><title>echo</title>";
  mg_printf(conn,
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: %zu\r\nCache-Control: no-store\r\n\r\n",
            std::strlen(kPage));
  mg_write(conn, kPage, std::strlen(kPage));
  return 200;
}

int acceptSocket(const mg_connection*, void*) { return 0; }
void socketReady(mg_connection*, void*) {}
void socketClosed(const mg_connection*, void*) {}

int echo(mg_connection* conn, int bits, char* data, size_t length, void*) {
  const int opcode = bits & 0x0f;
  if (opcode == MG_WEBSOCKET_OPCODE_TEXT || opcode == MG_WEBSOCKET_OPCODE_BINARY) {
    mg_websocket_write(conn, opcode, data, length);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string ports = std::string("127.0.0.1:") + (argc > 1 ? argv[1] : "0");
  const char* options[] = {"listening_ports", ports.c_str(), "num_threads", "8", "tcp_nodelay", "1", nullptr};
  mg_init_library(0);
  mg_callbacks callbacks{};
  mg_context* context = mg_start(&callbacks, nullptr, options);
  if (context == nullptr) {
    std::fprintf(stderr, "ws_echo: cannot listen on %s\n", ports.c_str());
    return 1;
  }
  mg_set_request_handler(context, "/", servePage, nullptr);
  mg_set_websocket_handler(context, "/echo", acceptSocket, socketReady, echo, socketClosed, nullptr);
  mg_server_port bound[1]{};
  mg_get_server_ports(context, 1, bound);
  std::printf("ws_echo: listening on 127.0.0.1:%d\n", bound[0].port);
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  mg_stop(context);
  mg_exit_library();
  return 0;
}
