# fuzz_http_request: what the http server reads from a request and from a page's frames: the
# request's parts through the rules that decide the answer (Host, Origin, Cookie, token, path),
# the pieces of frames put together into messages, and an answer's page mark.
# Run: fuzz_http_request -max_total_time=60 fuzz/corpus/http_request
qv_add_fuzzer(fuzz_http_request
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/http_request.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/host/http_access.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/host/http_routes.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/host/http_static_files.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/host/http_sessions.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/host/http_page_socket.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/host/http_answer_routing.cpp
    ${CMAKE_SOURCE_DIR}/platform/foundation/fd_io.cpp
    ${CMAKE_SOURCE_DIR}/platform/foundation/directories.cpp
    ${CMAKE_SOURCE_DIR}/platform/foundation/printable.cpp
  LIBS OpenSSL::Crypto nlohmann_json::nlohmann_json)
