#include <gtest/gtest.h>

#include "Platform/Foundation/RunLoop.h"
#include "Tests/Support/TempFolders.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Every test process keeps all of its state in a folder of its own.
  testsupport::useTemporaryXdgFolders();
  foundation::RunLoop::main().setMainThread();
  return RUN_ALL_TESTS();
}
