// Linked into the test programs that call the server: their server-call trace goes to a temporary folder of the
// program's own run, never beside the test programs in the build folder. A test station's context takes the file
// from CAPTURE_TRACE_SERVIDOR, which child processes of a test inherit.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr const char* kVariavel = "CAPTURE_TRACE_SERVIDOR";

class TraceServidorTemporario : public ::testing::Environment {
  public:
    void SetUp() override {
        if (std::getenv(kVariavel))
            return;
        pasta_ = std::make_unique<TempDir>();
        const std::string arquivo = pasta_->path() + "trace.log";
        setenv(kVariavel, arquivo.c_str(), 1);
    }
    void TearDown() override {
        if (pasta_)
            unsetenv(kVariavel);
        pasta_.reset();
    }

  private:
    std::unique_ptr<TempDir> pasta_;
};

[[maybe_unused]] ::testing::Environment* const registro =
    ::testing::AddGlobalTestEnvironment(new TraceServidorTemporario);

} // namespace
