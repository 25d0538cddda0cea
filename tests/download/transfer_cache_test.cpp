/*
 * Checks where a transfer keeps its files, the exact text of its checkpoint, and how checkpoints
 * are saved, loaded and discarded. Paths are derived from the URL and the environment, so the path
 * test overrides environment variables for its own scope. The other file tests work in a scratch
 * folder and inspect what is left on disk after each call, including after failed saves.
 */
#include "installer/download/transfer_cache.h"

#include <gtest/gtest.h>

#include "installer/download/transfer_key.h"
#include "tests/support/test_support.h"

namespace zr::download {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;
using Kind = TransferError::Kind;

// The folder name comes from transfer_key of the URL, so the same URL finds its earlier state
// again. Working out the paths creates nothing on disk.
TEST(TransferPaths, LiveUnderTheLocalCacheFolder) {
  ScratchDir local;
  testing::ScopedEnv env("LOCALAPPDATA", local.path().c_str());
  auto paths = transfer_paths("https://h/a.zip");
  ASSERT_TRUE(paths.ok());
  fs::path dir = local.path() / "ZiduravaduRER" / "ZiduravaduRER" / "cache" / "downloads" /
                 transfer_key("https://h/a.zip");
  EXPECT_EQ(paths.value().dir, dir);
  EXPECT_EQ(paths.value().part_path, dir / "archive.part");
  EXPECT_EQ(paths.value().checkpoint_path, dir / "checkpoint.json");
  EXPECT_FALSE(fs::exists(dir));

  // Hides the value set above, so that the fallback is taken. The overrides end in reverse order
  // of declaration, which unwinds the two for LOCALAPPDATA correctly.
  testing::ScopedEnv no_local("LOCALAPPDATA", nullptr);
  ScratchDir xdg;
  testing::ScopedEnv cache("XDG_CACHE_HOME", xdg.path().c_str());
  auto fallback = transfer_paths("u");
  ASSERT_TRUE(fallback.ok());
#ifdef _WIN32
  // Windows has no XDG folders: the profile's known local folder answers.
  fs::path downloads = fallback.value().dir.parent_path();
  EXPECT_TRUE(downloads.is_absolute()) << downloads;
  // Four parent steps climb from downloads past cache and both application folders to the base, so
  // the relative path is exactly those four names, whatever the base is.
  EXPECT_EQ(downloads.lexically_relative(downloads.parent_path().parent_path().parent_path().parent_path()),
            fs::path("ZiduravaduRER") / "ZiduravaduRER" / "cache" / "downloads");
  EXPECT_EQ(downloads.string().find(xdg.path().string()), std::string::npos) << downloads;
#else
  EXPECT_EQ(fallback.value().dir.parent_path(),
            xdg.path() / "ZiduravaduRER" / "ZiduravaduRER" / "cache" / "downloads");
#endif
}

// The quotes in the URL and in the weak entity tag force the writer to escape them.
records::TransferCheckpoint sample() {
  records::TransferCheckpoint c;
  c.url = "https://h/a \"b\".zip";
  c.etag = "W/\"abc\"";
  c.last_modified = "Tue, 01 Dec 2026 10:00:00 GMT";
  c.expected_length = 1234;
  c.completed = 99;
  return c;
}

// Compares whole strings, so key order, two-space indentation and the missing final newline are
// all fixed. Unset optional fields are written as null rather than left out, and an empty range
// list stays on one line as [].
TEST(CheckpointText, MatchesTheFileFormatExactly) {
  records::TransferCheckpoint empty;
  empty.url = "u";
  EXPECT_EQ(
      checkpoint_text(empty).value(),
      "{\n  \"url\": \"u\",\n  \"etag\": null,\n  \"lastModified\": null,\n  \"expectedLength\": null,\n"
      "  \"completed\": 0,\n  \"completedRanges\": []\n}");
  auto c = sample();
  c.completed_ranges = {{0, 9}, {20, 29}};
  EXPECT_EQ(checkpoint_text(c).value(),
            "{\n"
            "  \"url\": \"https://h/a \\\"b\\\".zip\",\n"
            "  \"etag\": \"W/\\\"abc\\\"\",\n"
            "  \"lastModified\": \"Tue, 01 Dec 2026 10:00:00 GMT\",\n"
            "  \"expectedLength\": 1234,\n"
            "  \"completed\": 99,\n"
            "  \"completedRanges\": [\n"
            "    {\n      \"start\": 0,\n      \"endInclusive\": 9\n    },\n"
            "    {\n      \"start\": 20,\n      \"endInclusive\": 29\n    }\n"
            "  ]\n"
            "}");
}

// The folders deep/er don't exist beforehand, so saving has to create them. The text goes to a
// .tmp sibling that is then renamed into place, and after a success no .tmp may remain.
TEST(Checkpoint, SavesAndLoadsBackUnchanged) {
  ScratchDir dir;
  fs::path path = dir / "deep/er/checkpoint.json";
  auto c = sample();
  c.completed_ranges = {{5, 6}};
  ASSERT_TRUE(save_checkpoint(path, c).ok());
  EXPECT_FALSE(fs::exists(dir / "deep/er/checkpoint.json.tmp"));
  auto loaded = load_checkpoint(path);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, c);
}

// A refused file gives an empty optional and no reason, just like a missing one. Unknown keys are
// skipped, even nested ones, but a negative count, text cut off in the middle or characters after
// the closing brace make the whole file unusable.
TEST(Checkpoint, LoadRefusesBrokenFilesSilently) {
  ScratchDir dir;
  fs::path path = dir / "checkpoint.json";
  EXPECT_FALSE(load_checkpoint(path).has_value());  // missing
  struct Case {
    const char* text;
    bool loads;
  } cases[] = {
      {R"({"url":"u","completed":3,"other":[1,{"x":2}]})", true},
      {R"({"url":"u","completed":-1})", false},
      {R"({"url":"u","comple)", false},
      {R"({"url":"u","completed":3} x)", false},
  };
  for (const auto& c : cases) {
    write_file(path, c.text);
    EXPECT_EQ(load_checkpoint(path).has_value(), c.loads) << c.text;
  }
  // Without completedRanges it loads with an empty list and is written back with one.
  write_file(path, R"({"url":"u","completed":3})");
  auto loaded = load_checkpoint(path);
  ASSERT_TRUE(loaded.has_value());
  ASSERT_TRUE(save_checkpoint(path, *loaded).ok());
  EXPECT_NE(read_file(path).find("\"completedRanges\": []"), std::string::npos);
}

// The kind depends on the cause. A bare file name has no parent folder and is permanent, as trying
// again can't change it; failures met in the file system count as transient.
TEST(Checkpoint, SaveFailuresAreClassified) {
  ScratchDir dir;
  records::TransferCheckpoint c;
  c.url = "u";
  auto no_parent = save_checkpoint("checkpoint.json", c);
  ASSERT_FALSE(no_parent.ok());
  EXPECT_EQ(no_parent.error(), (TransferError{Kind::permanent, "Checkpoint path has no parent directory"}));

  // A regular file stands where a folder is needed, so file/sub can't be created.
  write_file(dir / "file", "x");
  auto blocked = save_checkpoint(dir / "file/sub/checkpoint.json", c);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().kind, Kind::transient);

  // A folder in the checkpoint's place: the rename fails, the old state and the temporary file stay.
  fs::create_directories(dir / "d/checkpoint.json/inner");
  auto rename = save_checkpoint(dir / "d/checkpoint.json", c);
  ASSERT_FALSE(rename.ok());
  EXPECT_EQ(rename.error().kind, Kind::transient);
  EXPECT_TRUE(fs::is_regular_file(dir / "d/checkpoint.json.tmp"));
}

// Only names whose suffix after .seg is a number count as segments: seg0 and seg12 go, segx stays.
// The checkpoint's .tmp file, unrelated files and the folder itself stay too.
TEST(DiscardTransferCache, RemovesPartCheckpointAndSegments) {
  ScratchDir dir;
  TransferPaths paths{dir.path(), dir / "archive.part", dir / "checkpoint.json"};
  for (const char* name : {"checkpoint.json", "archive.part.seg0", "archive.part.seg12",
                           "checkpoint.json.tmp", "archive.part.segx", "other"}) {
    write_file(dir / name, "x");
  }
  // The missing part file must not keep the checkpoint and the segments from being removed.
  discard_transfer_cache(paths);  // no archive.part on disk
  EXPECT_FALSE(fs::exists(paths.checkpoint_path));
  EXPECT_FALSE(fs::exists(dir / "archive.part.seg0"));
  EXPECT_FALSE(fs::exists(dir / "archive.part.seg12"));
  EXPECT_TRUE(fs::exists(dir / "checkpoint.json.tmp"));
  EXPECT_TRUE(fs::exists(dir / "archive.part.segx"));
  EXPECT_TRUE(fs::exists(dir / "other"));
  EXPECT_TRUE(fs::is_directory(dir.path()));
  // Has no expectation of its own: the call just has to return normally when even the folder is
  // missing.
  discard_transfer_cache({dir / "missing", dir / "missing/archive.part", dir / "missing/checkpoint.json"});
}

}  // namespace
}  // namespace zr::download
