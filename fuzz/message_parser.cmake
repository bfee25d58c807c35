# fuzz_message_parser: the page-message reader (simdjson) against the settings reader (nlohmann).
# Run: fuzz_message_parser -max_total_time=600 fuzz/corpus/message_parser
qv_add_fuzzer(fuzz_message_parser
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/message_parser.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/message_parser.cpp
    ${CMAKE_SOURCE_DIR}/platform/webshell/message_outline.cpp
    ${CMAKE_SOURCE_DIR}/platform/foundation/json_depth.cpp
  LIBS nlohmann_json::nlohmann_json simdjson::simdjson)
