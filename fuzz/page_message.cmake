# fuzz_page_message: page messages (lines, parse, routing) into the app with its real plug-ins.
# Run: fuzz_page_message -max_total_time=600 fuzz/corpus/page_message
qv_add_fuzzer(fuzz_page_message
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/page_message.cpp
    ${CMAKE_SOURCE_DIR}/shell/app_classes.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/bridge.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/message_parser.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/message_outline.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/wire_format.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/host/stdio_lines.cpp
  LIBS qv_plugins qv_ads qv_shell qv_webshell simdjson::simdjson)
target_include_directories(fuzz_page_message PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(fuzz_page_message PRIVATE QV_WWW_DIR="${QV_WWW_DIR}")
