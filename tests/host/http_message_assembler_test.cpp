/*
 * Drives MessageAssembler frame by frame under an eight-byte limit, checking the Step that each
 * add returns and that take() after the last Complete gives the joined message. Data frames join
 * until a final frame, pings and pongs between them are Ignored, and a continuation with no open
 * message is Ignored. A new start drops an unfinished message, and a message past the limit is
 * TooLarge, after which its later pieces are Ignored until a fresh start.
 */
#include "webshell/host/http_page_socket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace webshell::host {
namespace {

using Step = MessageAssembler::Step;

// A frame's first byte: FIN flag and opcode.
constexpr int kFinal = 0x80, kContinuation = 0x0, kText = 0x1, kBinary = 0x2, kPing = 0x9, kPong = 0xA;

// bits is the frame's first byte, kFinal or not, ORed with an opcode.
struct Frame {
  int bits;
  std::string data;
  Step expected;
};

struct AssemblyCase {
  const char* name;
  std::vector<Frame> frames;
  std::string message;  // what take() gives after the last Complete
};

// Eight bytes keeps the limit cases short: eight bytes across two frames pass, and nine are
// refused.
constexpr size_t kLimit = 8;

class MessageAssemblerTest : public testing::TestWithParam<AssemblyCase> {};

TEST_P(MessageAssemblerTest, PutsFramesTogetherUnderTheLimit) {
  MessageAssembler assembler(kLimit);
  std::string taken;
  for (size_t i = 0; i < GetParam().frames.size(); ++i) {
    const Frame& frame = GetParam().frames[i];
    const Step step = assembler.add(frame.bits, frame.data);
    EXPECT_EQ(step, frame.expected) << "frame " << i;
    // take() runs only on Complete, so taken holds the message of the latest Complete step.
    if (step == Step::Complete) taken = assembler.take();
  }
  EXPECT_EQ(taken, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, MessageAssemblerTest,
    testing::Values(
        AssemblyCase{"OneTextFrame", {{kFinal | kText, "hello", Step::Complete}}, "hello"},
        AssemblyCase{"BinaryInPieces",
                     {{kBinary, "ab", Step::More}, {kContinuation, "cd", Step::More}, {kFinal | kContinuation, "e", Step::Complete}},
                     "abcde"},
        AssemblyCase{"ControlFramesBetweenPiecesAreLeftOut",
                     {{kText, "ab", Step::More}, {kFinal | kPing, "p", Step::Ignored}, {kFinal | kPong, "q", Step::Ignored},
                      {kFinal | kContinuation, "cd", Step::Complete}},
                     "abcd"},
        AssemblyCase{"AContinuationWithoutAStartIsIgnored",
                     {{kFinal | kContinuation, "stray", Step::Ignored}, {kFinal | kText, "ok", Step::Complete}},
                     "ok"},
        AssemblyCase{"ANewMessageDropsAnUnfinishedOne",
                     {{kText, "old", Step::More}, {kFinal | kText, "new", Step::Complete}},
                     "new"},
        AssemblyCase{"ExactlyTheLimitPasses", {{kText, "1234", Step::More}, {kFinal | kContinuation, "5678", Step::Complete}},
                     "12345678"},
        AssemblyCase{"OverTheLimitAcrossPiecesIsRefusedAndTheNextStartsAfresh",
                     {{kText, "12345", Step::More}, {kContinuation, "6789", Step::TooLarge},
                      {kFinal | kContinuation, "late", Step::Ignored}, {kFinal | kText, "next", Step::Complete}},
                     "next"}),
    [](const testing::TestParamInfo<AssemblyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace webshell::host
