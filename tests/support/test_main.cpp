// The main of every test binary: GoogleTest's, with the process state put back around each test,
// so that a binary run whole in one process gives the same outcomes as one test per process.
#include <gtest/gtest.h>

#include "support/process_state.h"

namespace {

class FreshProcessState : public ::testing::EmptyTestEventListener {
  // Before the fixture is made and after it is gone.
  void OnTestStart(const ::testing::TestInfo&) override { testing_support::resetProcessState(); }
  void OnTestEnd(const ::testing::TestInfo&) override { testing_support::resetProcessState(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessState);
  return RUN_ALL_TESTS();
}
