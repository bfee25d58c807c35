# fuzz_stored_value: a settings value as read back from the settings file, and its typed readings.
# Run: fuzz_stored_value -max_total_time=60 fuzz/corpus/stored_value
qv_add_fuzzer(fuzz_stored_value
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/stored_value.cpp
    ${CMAKE_SOURCE_DIR}/platform/foundation/stored_value.cpp
    ${CMAKE_SOURCE_DIR}/platform/foundation/json_depth.cpp
    ${CMAKE_SOURCE_DIR}/platform/foundation/text.cpp
  LIBS nlohmann_json::nlohmann_json)
