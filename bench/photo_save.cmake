# The photo JPEG is made by the image tests' fixtures.
find_package(ZLIB REQUIRED)
qv_add_bench(photo_save LIBS qv_plugins OpenSSL::Crypto PNG::PNG JPEG::JPEG ZLIB::ZLIB)
target_sources(bench_photo_save PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform/ui/image_fixtures.cpp)
target_include_directories(bench_photo_save PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform/ui)
