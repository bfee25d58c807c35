# A plain program (no Google Benchmark): the baseline server for bench/page_bridge.mjs.
add_executable(bench_ws_echo ws_echo.cpp)
target_link_libraries(bench_ws_echo PRIVATE PkgConfig::LWS PkgConfig::LIBUV)
