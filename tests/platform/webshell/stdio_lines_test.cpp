// How bytes from standard input become message lines in the reused line buffer.
#include "webshell/host/stdio_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using webshell::host::StdioLineBuffer;

constexpr size_t kLimit = 8;

struct LinesCase {
  const char* name;
  std::vector<std::string> pieces;  // read one after another, the lines handed out after each
  bool ended;
  std::vector<std::string> lines;  // "<overlong>" for an overlong entry
};

std::vector<std::string> cut(const LinesCase& c) {
  StdioLineBuffer buffer(kLimit);
  std::vector<std::string> lines;
  auto takeAll = [&] {
    while (auto line = buffer.next())
      lines.push_back(line->overlong ? "<overlong>" : std::string(line->text));
  };
  for (const auto& piece : c.pieces) {
    buffer.feed(piece);
    takeAll();
  }
  if (c.ended) {
    buffer.finish();
    takeAll();
  }
  return lines;
}

class StdioLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(StdioLinesTest, CutsLinesWhereTheyLie) {
  EXPECT_EQ(cut(GetParam()), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StdioLinesTest,
    testing::Values(
        LinesCase{"AcrossReads", {"ab", "c\nde", "f\n"}, false, {"abc", "def"}},
        LinesCase{"CarriageReturnAndBlankLinesGo", {"a\r\n\n\r\nb\n"}, false, {"a", "b"}},
        LinesCase{"LastLineCountsAtTheEndOnly", {"a\nb"}, false, {"a"}},
        LinesCase{"LastLineWithoutNewline", {"a\nb"}, true, {"a", "b"}},
        LinesCase{"ExactlyTheLimitPasses", {"12345678\n"}, false, {"12345678"}},
        LinesCase{"OverlongWholeInOneRead", {"123456789\nok\n"}, false, {"<overlong>", "ok"}},
        LinesCase{"OverlongIsReportedBeforeItsNewline", {"123456789"}, false, {"<overlong>"}},
        LinesCase{"RestOfAnOverlongLineIsSkipped",
                  {"1234", "56789", "abc", "def\nok\n"},
                  false,
                  {"<overlong>", "ok"}},
        LinesCase{"OverlongAfterGoodLinesKeepsOrder",
                  {"a\nb\n123456789", "0\nc\n"},
                  false,
                  {"a", "b", "<overlong>", "c"}},
        LinesCase{"EndInsideAnOverlongLine", {"123456789", "0"}, true, {"<overlong>"}},
        LinesCase{"ByteByByte", {"a", "b", "\r", "\n", "c", "\n"}, false, {"ab", "c"}}),
    [](const testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

// Lines handed out stay where they were read; a line still coming moves to the front only when
// room is needed, and the buffer is kept for the next lines.
TEST(StdioLineBufferTest, ReusesItsBufferAndKeepsAnUnfinishedLineWhole) {
  StdioLineBuffer buffer(1 << 20);
  std::string unfinished;
  for (int i = 0; i < 1000; ++i) {
    const std::string line = "line " + std::to_string(i);
    auto space = buffer.readSpace(64);
    const std::string bytes = line + "\n" + (i % 7 == 0 ? "part" : "");
    std::copy(bytes.begin(), bytes.end(), space.begin());
    buffer.commit(bytes.size());
    auto got = buffer.next();
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(got->text), unfinished + line);
    unfinished = i % 7 == 0 ? "part" : "";
    EXPECT_FALSE(buffer.next());
  }
  EXPECT_LE(buffer.readSpace(64).size(), 1024u) << "the buffer grew although every line was short";
}

}  // namespace
