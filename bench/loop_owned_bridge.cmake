# A plain program (no Google Benchmark): the app with its page sockets on the main run loop, the
# prototype that bench/page_bridge.mjs --loop-owned measures beside the app and the echo.
add_executable(bench_loop_owned_bridge loop_owned_bridge.cpp loop_ws_server.cpp ${CMAKE_SOURCE_DIR}/shell/app_classes.cpp)
target_link_libraries(bench_loop_owned_bridge PRIVATE qv_shell qv_plugins qv_ads qv_webshell_stdio qv_webshell_http
                      OpenSSL::Crypto)
target_compile_definitions(bench_loop_owned_bridge PRIVATE
  QV_BRIDGE_SCRIPT="${CMAKE_SOURCE_DIR}/platform/webshell/host/page/bridge.js")
