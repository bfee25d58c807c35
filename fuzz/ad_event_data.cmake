# fuzz_ad_event_data: the ad event data parser and quoting.
# Run: fuzz_ad_event_data -max_total_time=60 fuzz/corpus/ad_event_data
qv_add_fuzzer(fuzz_ad_event_data
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ad_event_data.cpp
    ${CMAKE_SOURCE_DIR}/platform/adkit/ad_event_data.cpp
    ${CMAKE_SOURCE_DIR}/platform/foundation/format.cpp
  LIBS nlohmann_json::nlohmann_json)
