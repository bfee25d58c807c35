# bench_stdio_bridge drives the built app; QV_APP=<path> measures another build.
qv_add_bench(stdio_bridge LIBS qv_foundation)
target_compile_definitions(bench_stdio_bridge PRIVATE QV_APP_PATH="$<TARGET_FILE:quilvorenta>")
add_dependencies(bench_stdio_bridge quilvorenta)
