// The password failures the interface recognises must match the shared table
// of back-end texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "installer/extract/messages.h"
#include "tests/support/test_support.h"

namespace zr {
namespace {

TEST(BackendTexts, PasswordFailures) {
  const auto table = nlohmann::json::parse(
      zr::testing::read_file(zr::testing::source_dir() / "shared-texts/backend-texts.json"));
  EXPECT_EQ(table["extraction"]["passwordRequiredForEntries"].get<std::string>(),
            extract::msg::kPasswordRequired);
  EXPECT_EQ(table["extraction"]["wrongPassword"].get<std::string>(), extract::msg::kInvalidPassword);
  EXPECT_EQ(table["failures"]["zipOpenFailed"].get<std::string>(), extract::msg::kOpenFailed);
  EXPECT_EQ(table["failures"]["archiveDamaged"].get<std::string>(), extract::msg::kDamaged);
  EXPECT_EQ(table["failures"]["extractNoSpace"].get<std::string>(), extract::msg::kNoSpace);
}

}  // namespace
}  // namespace zr
