/*
 * Makes the tests' one QApplication on first App() call and deletes it in a gtest environment's
 * TearDown, after the last test; argc and argv are static because QApplication keeps them.
 */
#include "tests/shell/shell_fixture.h"

namespace {

QApplication* application = nullptr;

class QtEnvironment final : public ::testing::Environment {
 public:
  void TearDown() override {
    delete application;
    application = nullptr;
  }
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QApplication& App() {
  static int argc = 1;
  static char name[] = "qel_tests";
  static char* argv[] = {name, nullptr};
  if (!application) application = new QApplication(argc, argv);
  return *application;
}
