// A page's socket apart from the library: pieces of frames into messages under a limit, and the
// answers waiting for the page, bounded.
#include "webshell/host/http_page_socket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace webshell::host {
namespace {

using Step = MessageAssembler::Step;

// piece carries the bytes of part of a frame, whether it starts and ends the message, and rest,
// the bytes of its frame still to come; expected is the Step that add must return.
struct PieceStep {
  MessageAssembler::Piece piece;
  Step expected;
};

struct AssemblyCase {
  const char* name;
  std::vector<PieceStep> pieces;
  std::string message;  // what take() gives after the last Complete
};

constexpr size_t kLimit = 8;

// rest defaults to 0 for pieces that declare no further bytes.
MessageAssembler::Piece piece(std::string_view data, bool first, bool last, size_t rest = 0) {
  return {data, first, last, rest};
}

class MessageAssemblerTest : public testing::TestWithParam<AssemblyCase> {};

TEST_P(MessageAssemblerTest, PutsPiecesTogetherUnderTheLimit) {
  MessageAssembler assembler(kLimit);
  std::string taken;
  for (size_t i = 0; i < GetParam().pieces.size(); ++i) {
    const Step step = assembler.add(GetParam().pieces[i].piece);
    EXPECT_EQ(step, GetParam().pieces[i].expected) << "piece " << i;
    if (step == Step::Complete) taken = assembler.take();
    // After every piece, a refused one included, the assembler holds no more than kLimit bytes.
    EXPECT_LE(assembler.heldBytes(), kLimit);
  }
  EXPECT_EQ(taken, GetParam().message);
}

// Declared bytes count against the limit. Piece "1" with a rest of 8 makes 9 bytes, one over, so
// it is TooLarge at once. "12345" followed by "6" with a rest of 3 also reaches 9.
INSTANTIATE_TEST_SUITE_P(
    Pieces, MessageAssemblerTest,
    testing::Values(
        AssemblyCase{"OnePiece", {{piece("hello", true, true), Step::Complete}}, "hello"},
        AssemblyCase{"AnEmptyMessage", {{piece("", true, true), Step::Complete}}, ""},
        AssemblyCase{"SeveralPieces",
                     {{piece("ab", true, false, 2), Step::More},
                      {piece("cd", false, false), Step::More},
                      {piece("e", false, true), Step::Complete}},
                     "abcde"},
        AssemblyCase{"ExactlyTheLimitPasses",
                     {{piece("1234", true, false, 4), Step::More},
                      {piece("5678", false, true), Step::Complete}},
                     "12345678"},
        // The rest of a frame counts at its first piece: it is refused before it is read.
        AssemblyCase{"AFrameDeclaredOverTheLimitIsRefusedAtOnce",
                     {{piece("1", true, false, kLimit), Step::TooLarge}},
                     ""},
        AssemblyCase{"ALaterFrameThatWouldPassTheLimit",
                     {{piece("12345", true, false), Step::More},
                      {piece("6", false, false, 3), Step::TooLarge}},
                     ""},
        AssemblyCase{"ANewMessageAfterARefusedOneStartsAfresh",
                     {{piece("123456789", true, true), Step::TooLarge},
                      {piece("next", true, true), Step::Complete}},
                     "next"}),
    [](const testing::TestParamInfo<AssemblyCase>& info) { return std::string(info.param.name); });

// Builds a shared, immutable text of size copies of fill, the form that push takes.
OutgoingQueue::Text text(size_t size, char fill = 'x') {
  return std::make_shared<const std::string>(size, fill);
}

// next(3) hands out at most three bytes of the front message, flagged as its first and last chunk,
// and consume moves past what was sent. "abcde" goes out as "abc" and "de", and "fg" goes out as a
// single chunk, so nothing stays queued.
TEST(OutgoingQueueTest, GoesOutInChunksInOrder) {
  OutgoingQueue queue(100, 1000);
  ASSERT_TRUE(queue.push(std::make_shared<const std::string>("abcde")));
  ASSERT_TRUE(queue.push(std::make_shared<const std::string>("fg")));
  std::string out;
  std::vector<std::pair<bool, bool>> marks;
  while (!queue.empty()) {
    auto chunk = queue.next(3);
    out.append(chunk.data);
    marks.push_back({chunk.firstOfMessage, chunk.lastOfMessage});
    queue.consume(chunk.data.size());
  }
  EXPECT_EQ(out, "abcdefg");
  EXPECT_EQ(marks,
            (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {true, true}}));
  EXPECT_EQ(queue.queuedBytes(), 0u);
}

// With bounds 100 and 300, queuing 100 bytes is not yet over the pause bound, while 101 is. Pushes
// succeed until 300 bytes are queued. After clear, a 5000-byte message is taken even though it
// alone is past both bounds.
TEST(OutgoingQueueTest, PausesPastOneBoundAndRefusesPastTheOther) {
  OutgoingQueue queue(100, 300);
  EXPECT_TRUE(queue.push(text(100)));
  EXPECT_FALSE(queue.overPauseBound());
  EXPECT_TRUE(queue.push(text(1)));
  EXPECT_TRUE(queue.overPauseBound());
  EXPECT_TRUE(queue.push(text(199)));
  EXPECT_FALSE(queue.push(text(1)));  // the page has let 300 bytes pile up
  EXPECT_EQ(queue.queuedBytes(), 300u);
  queue.clear();
  EXPECT_TRUE(queue.push(text(5000)));  // one message alone always goes
}

}  // namespace
}  // namespace webshell::host
