/*
 * Checks how a request path becomes a served asset: it is percent-decoded, matched against a table
 * of Brotli-compressed entries, decompressed and given a MIME type. The fixture builds such a
 * table in memory, including damaged entries that lookup must pass over. Other tests call
 * resolve_asset with tiny tables, or call the decompression, decoding and MIME helpers directly.
 */
#include "shell/common/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace zr::shell {
namespace {

std::string compress(std::string_view text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  // Goes in as the room available and comes back as the bytes written, which is why the string is
  // cut to it afterwards.
  std::size_t size = out.size();
  // EXPECT rather than ASSERT, because GoogleTest's fatal assertions cannot be used in a function
  // that returns a value.
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A small table like the built interface, plus entries that do not decompress.
class AssetTableFixture : public ::testing::Test {
 protected:
  void add(std::string path, std::string_view content) {
    add_raw(std::move(path), compress(content), content.size());
  }
  // Stores a payload as given, so a test can pair damaged bytes with any served size.
  void add_raw(std::string path, std::string stored, std::size_t served) {
    paths_.push_back(std::move(path));
    stored_.push_back(std::move(stored));
    entries_.push_back({paths_.back(), stored_.back(), served});
  }
  // Built from the current pointer and count, so take a new table after adding entries; an earlier
  // one does not include them.
  config::AssetTable table() const { return {entries_.data(), entries_.size()}; }

  void SetUp() override {
    add("/index.html", "<!doctype html><div id=root></div>");
    add("/assets/index-abc.js", "console.log('app')");
    add("/assets/index-abc.css", "body{}");
    add("/about.html", "about page");
    add("/docs/index.html", "docs index");
    add("/a b.txt", "spaced");
    add("/favicon.svg", "<svg/>");
    // The text is 20 bytes long, and /cut.js and /trailing.js both declare 20. Their size is
    // therefore right, and what rules them out is the stream itself: one stops halfway, the other
    // has four bytes after its end.
    const std::string good = compress("corrupt fell through");
    add_raw("/broken.js", "\x1b\x4f\x80 not brotli at all", 30);
    add_raw("/cut.js", good.substr(0, good.size() / 2), 20);
    add_raw("/trailing.js", good + "junk", 20);
    add_raw("/shadowed", "garbage", 10);
    add("/shadowed.html", "the html behind a corrupt entry");
  }

 private:
  // A deque leaves its strings in place as more are appended, so entries may refer to them. A
  // vector could move them when it grows.
  std::deque<std::string> paths_, stored_;
  std::vector<config::AssetEntry> entries_;
};

// A path can match as it stands, with ".html" added or with "/index.html" added; failing those,
// the main page answers. So /docs reaches /docs/index.html, while /install ends at /index.html.
TEST_F(AssetTableFixture, ResolvesInTheFallbackOrder) {
  struct Case {
    const char* request;
    const char* key;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/install", "/index.html"},            // a route of the interface
      {"/install/", "/index.html"},           // trailing slash dropped
      {"/settings/advanced", "/index.html"},  // a deep route
      {"/about", "/about.html"},
      {"/about/", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/assets/index-abc.js", "/assets/index-abc.js"},
      {"/assets/index-missing.js", "/index.html"},  // unknown script: the page, not an error
      {"/a%20b.txt", "/a b.txt"},                   // percent-decoded first
      {"/favicon.svg", "/favicon.svg"},
      // entries that do not decompress count as absent
      {"/broken.js", "/index.html"},
      {"/cut.js", "/index.html"},
      {"/trailing.js", "/index.html"},
      {"/shadowed", "/shadowed.html"},
  };
  for (const auto& c : cases) {
    const auto served = resolve_asset(table(), c.request);
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->key, c.key) << c.request;
  }
}

TEST_F(AssetTableFixture, ServesDecompressedBytesWithTheirType) {
  const auto js = resolve_asset(table(), "/assets/index-abc.js");
  ASSERT_TRUE(js);
  EXPECT_EQ(js->bytes, "console.log('app')");
  EXPECT_EQ(js->mime_type, "text/javascript");
  const auto page = resolve_asset(table(), "/install");
  ASSERT_TRUE(page);
  // The type follows the entry served, not the request: "/install" has no extension of its own and
  // would otherwise be application/octet-stream.
  EXPECT_EQ(page->mime_type, "text/html");
  EXPECT_EQ(page->bytes, "<!doctype html><div id=root></div>");
}

// The main page is an ordinary table entry, so without it an unmatched path gives no result.
TEST(Assets, NotFoundWithoutIndexPage) {
  const std::string stored = compress("x");
  const config::AssetEntry entries[] = {{"/only.js", stored, 1}};
  EXPECT_FALSE(resolve_asset(entries, "/missing"));
  EXPECT_FALSE(resolve_asset(entries, "/"));
  EXPECT_TRUE(resolve_asset(entries, "/only.js"));
  EXPECT_FALSE(resolve_asset(config::AssetTable{}, "/"));
}

TEST(Assets, LargeEntryDecompressesWhole) {
  std::string big;
  // The varied numbers keep the text from being one short repeated pattern. The loop ends after
  // roughly 31,000 steps, so i * 7919 stays near 250 million and fits an int.
  for (int i = 0; big.size() < 300000; ++i) big += std::to_string(i * 7919) + ",";
  const std::string stored = compress(big);
  // 16 is far below the real length of over 300,000 bytes, so the second argument must not cap the
  // output.
  const auto out = brotli_decompress(stored, 16);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, big);
  // Zero bytes are not a complete Brotli stream, so this is a failure and not an empty result.
  EXPECT_EQ(brotli_decompress("", 0), std::nullopt);
}

// Hex digits count in either letter case. An escape that is cut short or not hex stays in the text
// unchanged instead of failing the request.
TEST(Assets, PercentDecode) {
  EXPECT_EQ(percent_decode("/a%20b"), "/a b");
  EXPECT_EQ(percent_decode("%41%6a"), "Aj");
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%zz"), "%zz");
}

// The extension is matched without regard to letter case, and a dot in a folder name, as in
// /dir.v1/file, does not start one.
TEST(Assets, MimeTypes) {
  struct Case {
    const char* path;
    const char* mime;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/assets/x.js", "text/javascript"},
      {"/assets/x.JS", "text/javascript"},
      {"/assets/x.css", "text/css"},
      {"/f.woff2", "font/woff2"},
      {"/favicon.svg", "image/svg+xml"},
      {"/data.json", "application/json"},
      {"/noext", "application/octet-stream"},
      {"/dir.v1/file", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.path), c.mime) << c.path;
}

}  // namespace
}  // namespace zr::shell
