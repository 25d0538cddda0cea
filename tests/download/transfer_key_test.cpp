/*
 * Pins the key to the SHA-256 of the URL's exact bytes, so a change of case or a trailing slash
 * gives another key.
 */
#include "installer/download/transfer_key.h"

#include <gtest/gtest.h>

namespace zr::download {
namespace {

TEST(TransferKey, IsLowercaseSha256OfTheExactUrl) {
  EXPECT_EQ(transfer_key("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_NE(transfer_key("https://h/a.zip"), transfer_key("https://h/A.zip"));
  EXPECT_NE(transfer_key("https://h/a"), transfer_key("https://h/a/"));
}

}  // namespace
}  // namespace zr::download
