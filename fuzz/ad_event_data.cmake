# fuzz_ad_event_data: the ad event data parser and quoting under libFuzzer with AddressSanitizer.
# Run: fuzz_ad_event_data -max_total_time=60 fuzz/corpus/ad_event_data
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QV_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
add_executable(fuzz_ad_event_data
  ${CMAKE_CURRENT_LIST_DIR}/ad_event_data.cpp
  ${CMAKE_SOURCE_DIR}/platform/adkit/ad_event_data.cpp
  ${CMAKE_SOURCE_DIR}/platform/foundation/format.cpp)
target_include_directories(fuzz_ad_event_data PRIVATE ${CMAKE_SOURCE_DIR}/platform)
target_compile_options(fuzz_ad_event_data PRIVATE -g -O1 -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_ad_event_data PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_ad_event_data PRIVATE nlohmann_json::nlohmann_json)
