#include <gtest/gtest.h>

#include <memory>

#include "app/application.h"

namespace pwc {
namespace {

// The program's own application object, so that its exception handling is what the tests see.
class ApplicationEnvironment : public testing::Environment {
 public:
  void SetUp() override { application_ = std::make_unique<Application>(argc_, argv_); }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "app_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<Application> application_;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace
}  // namespace pwc
