# fuzz_image_decode: Image::fromData (PNG and JPEG).
# Run: fuzz_image_decode -max_total_time=60 fuzz/corpus/image_decode
qv_add_fuzzer(fuzz_image_decode
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/image_decode.cpp
    ${CMAKE_SOURCE_DIR}/platform/ui/image.cpp
    ${CMAKE_SOURCE_DIR}/platform/ui/image_png.cpp
    ${CMAKE_SOURCE_DIR}/platform/ui/image_jpeg.cpp
    ${CMAKE_SOURCE_DIR}/platform/ui/image_orientation.cpp
  LIBS PNG::PNG JPEG::JPEG PkgConfig::EXIF)
