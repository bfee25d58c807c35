# fuzz_image_decode: Image::fromData (PNG and JPEG) under libFuzzer with AddressSanitizer.
# The codec sources are compiled into the target itself so that they carry the coverage
# instrumentation. Run: fuzz_image_decode -max_total_time=60 fuzz/corpus/image_decode
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QV_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
add_executable(fuzz_image_decode
  ${CMAKE_CURRENT_LIST_DIR}/image_decode.cpp
  ${CMAKE_SOURCE_DIR}/platform/ui/image.cpp
  ${CMAKE_SOURCE_DIR}/platform/ui/image_png.cpp
  ${CMAKE_SOURCE_DIR}/platform/ui/image_jpeg.cpp)
target_include_directories(fuzz_image_decode PRIVATE ${CMAKE_SOURCE_DIR}/platform)
target_compile_options(fuzz_image_decode PRIVATE -g -O1 -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_image_decode PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_image_decode PRIVATE PNG::PNG JPEG::JPEG)
