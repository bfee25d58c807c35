# fuzz_http_sessions: the browser sessions file as read back at launch.
# Run: fuzz_http_sessions -max_total_time=60 fuzz/corpus/http_sessions
qv_add_fuzzer(fuzz_http_sessions
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/http_sessions.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/host/http_sessions.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/host/http_access.cpp
    ${CMAKE_SOURCE_DIR}/platform/foundation/fd_io.cpp
    ${CMAKE_SOURCE_DIR}/platform/foundation/directories.cpp
    ${CMAKE_SOURCE_DIR}/platform/foundation/printable.cpp
  LIBS OpenSSL::Crypto)
