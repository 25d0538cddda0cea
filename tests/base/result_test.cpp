/*
 * Checks that a result holds either a value or a failure and never confuses them, even when both
 * are text, and that a failure can be moved on into results of other value types.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zr::base {
namespace {

TEST(Result, TextFailureStaysApartFromATextValue) {
  Result<std::string> value = std::string("fine");
  Result<std::string> failed = fail("broken");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, "fine");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "broken");

  // A failure moves on into a result of another value type, and into a Status.
  Result<int> passed_on = std::move(failed).take_failure();
  ASSERT_FALSE(passed_on);
  EXPECT_EQ(passed_on.error(), "broken");
  Status status = std::move(passed_on).take_failure();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "broken");
  EXPECT_TRUE(Status().ok());

  // A unique_ptr cannot be copied, so this compiles only if the value is moved in and out.
  Result<std::unique_ptr<int>> owned = std::make_unique<int>(7);
  std::unique_ptr<int> taken = std::move(owned).value();
  EXPECT_EQ(*taken, 7);
}

// A failure with more than text; the defaulted comparison lets the tests check all its fields at
// once.
struct Refusal {
  int code = 0;
  std::string why;
  bool operator==(const Refusal&) const = default;
};

TEST(Result, AFailureTypeOfItsOwnIsShownWhole) {
  Result<std::string, Refusal> refused = Refusal{3, "no"};
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), (Refusal{3, "no"}));
  Result<void, Refusal> status = std::move(refused).take_failure();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, 3);
  EXPECT_EQ(std::move(status).take_failure(), (Refusal{3, "no"}));

  Result<std::string, Refusal> accepted = std::string("yes");
  ASSERT_TRUE(accepted.ok());
  EXPECT_EQ(accepted->size(), 3u);
  // The extra parentheses keep the macro from splitting its argument at the template's comma.
  EXPECT_TRUE((Result<void, Refusal>().ok()));
}

}  // namespace
}  // namespace zr::base
