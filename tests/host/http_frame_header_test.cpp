/*
 * Checks that FrameHeader encodes a WebSocket header with the FIN bit set and no mask bit, using
 * the shortest length form. Lengths up to 125 sit in the second byte, 126 is followed by a
 * two-byte big-endian length up to 0xffff, and 127 by an eight-byte big-endian length beyond that.
 */
#include "webshell/host/http_frame_header.h"

#include <gtest/gtest.h>

#include <string>

namespace webshell::host {
namespace {

struct HeaderCase {
  const char* name;
  int opcode;
  size_t length;
  std::string expected;
};

std::string bytes(std::initializer_list<unsigned char> list) { return std::string(list.begin(), list.end()); }

class FrameHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(FrameHeaderTest, UsesTheShortestLengthForm) {
  const FrameHeader header(GetParam().opcode, GetParam().length);
  EXPECT_EQ(std::string(header.view()), GetParam().expected);
}

// Each case's name becomes its test name. For example, 0x10000 encodes as 127 followed by
// 0,0,0,0,0,1,0,0.
INSTANTIATE_TEST_SUITE_P(
    Lengths, FrameHeaderTest,
    testing::Values(HeaderCase{"EmptyClose", 0x8, 0, bytes({0x88, 0})},
                    HeaderCase{"LongestOneByteLength", 0x1, 125, bytes({0x81, 125})},
                    HeaderCase{"ShortestTwoByteLength", 0x1, 126, bytes({0x81, 126, 0, 126})},
                    HeaderCase{"LongestTwoByteLength", 0xA, 0xffff, bytes({0x8A, 126, 0xff, 0xff})},
                    HeaderCase{"ShortestEightByteLength", 0x1, 0x10000, bytes({0x81, 127, 0, 0, 0, 0, 0, 1, 0, 0})},
                    HeaderCase{"LargeLength", 0x2, size_t{0x0102030405}, bytes({0x82, 127, 0, 0, 0, 1, 2, 3, 4, 5})}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace webshell::host
