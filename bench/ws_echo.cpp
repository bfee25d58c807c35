// A bare WebSocket echo server on libwebsockets in a libuv loop, the baseline for the page-side
// bridge benchmark (bench/page_bridge.mjs): the same library, event loop and loopback as the app,
// without the app behind it. Serves one empty page at "/" so that the browser measures from a page
// of the same origin; each text message is written back as it came, once the socket may be written.
//
//   bench_ws_echo [PORT]    prints "ws_echo: listening on 127.0.0.1:PORT", runs until stdin ends
#include <libwebsockets.h>
#include <unistd.h>
#include <uv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

namespace {

struct Echo {
  std::deque<std::string> waiting;
};

int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t length) {
  auto* echo = static_cast<Echo*>(user);
  switch (reason) {
    case LWS_CALLBACK_HTTP: {
      static const char kPage[] = "<!doctype html><title>echo</title>";
      unsigned char buffer[LWS_PRE + 512];
      unsigned char* start = buffer + LWS_PRE;
      unsigned char* at = start;
      unsigned char* end = buffer + sizeof buffer - 1;
      if (lws_add_http_common_headers(wsi, HTTP_STATUS_OK, "text/html", sizeof kPage - 1, &at,
                                      end) ||
          lws_finalize_write_http_header(wsi, start, &at, end)) {
        return -1;
      }
      std::memcpy(start, kPage, sizeof kPage - 1);
      if (lws_write(wsi, start, sizeof kPage - 1, LWS_WRITE_HTTP_FINAL) < 0) return -1;
      return lws_http_transaction_completed(wsi) ? -1 : 0;
    }
    case LWS_CALLBACK_ESTABLISHED:
      new (echo) Echo();
      return 0;
    case LWS_CALLBACK_CLOSED:
      echo->~Echo();
      return 0;
    case LWS_CALLBACK_RECEIVE:
      if (lws_is_first_fragment(wsi)) echo->waiting.emplace_back();
      echo->waiting.back().append(static_cast<const char*>(in), length);
      if (lws_is_final_fragment(wsi)) lws_callback_on_writable(wsi);
      return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE: {
      if (echo->waiting.empty()) return 0;
      const std::string& text = echo->waiting.front();
      std::vector<unsigned char> buffer(LWS_PRE + text.size());
      std::memcpy(buffer.data() + LWS_PRE, text.data(), text.size());
      if (lws_write(wsi, buffer.data() + LWS_PRE, text.size(), LWS_WRITE_TEXT) <
          static_cast<int>(text.size())) {
        return -1;
      }
      echo->waiting.pop_front();
      if (!echo->waiting.empty()) lws_callback_on_writable(wsi);
      return 0;
    }
    default:
      return lws_callback_http_dummy(wsi, reason, user, in, length);
  }
}

uv_loop_t loop;
lws_context* context = nullptr;
uv_poll_t input;

void onInput(uv_poll_t* handle, int, int) {
  char bytes[256];
  if (::read(0, bytes, sizeof bytes) > 0) return;
  uv_poll_stop(handle);
  uv_close(reinterpret_cast<uv_handle_t*>(handle), nullptr);
  lws_context_destroy(context);
}

}  // namespace

int main(int argc, char** argv) {
  lws_set_log_level(LLL_ERR, nullptr);
  uv_loop_init(&loop);
  static lws_protocols protocols[] = {{"echo", callback, sizeof(Echo), 64u << 10, 0, nullptr, 0},
                                      {}};
  lws_context_creation_info info{};
  info.port = argc > 1 ? std::atoi(argv[1]) : 0;
  info.iface = "127.0.0.1";
  info.protocols = protocols;
  info.options = LWS_SERVER_OPTION_LIBUV | LWS_SERVER_OPTION_DISABLE_IPV6;
  void* loops[] = {&loop};
  info.foreign_loops = loops;
  context = lws_create_context(&info);
  lws_vhost* vhost = context ? lws_get_vhost_by_name(context, "default") : nullptr;
  if (vhost == nullptr) {
    std::fprintf(stderr, "ws_echo: cannot listen\n");
    return 1;
  }
  std::printf("ws_echo: listening on 127.0.0.1:%d\n", lws_get_vhost_listen_port(vhost));
  std::fflush(stdout);
  uv_poll_init(&loop, &input, 0);
  uv_poll_start(&input, UV_READABLE, onInput);
  uv_run(&loop, UV_RUN_DEFAULT);
  return 0;
}
