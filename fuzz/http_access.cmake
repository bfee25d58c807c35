# fuzz_http_access: what the http server reads from a request and from a page's frames (Host,
# Origin, Cookie and query values; frames put together into messages).
# Run: fuzz_http_access -max_total_time=60 fuzz/corpus/http_access
qv_add_fuzzer(fuzz_http_access
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/http_access.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/host/http_access.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/host/http_page_socket.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/host/http_frame_header.cpp
  LIBS OpenSSL::Crypto)
target_include_directories(fuzz_http_access PRIVATE ${CIVETWEB_INCLUDE_DIR})
