/*
 * Checks the folder walk on small trees made in scratch folders. walk_tree calls back with a path,
 * kind and depth for what it finds, and the returned WalkAction decides whether it goes on, passes
 * over a folder's contents or ends. Depth 0 means directly inside the root, and the root itself is
 * not reported. The tests compare the visited set, the order of visits and the number of
 * callbacks.
 */
#include "platform/dir_walk.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/test_support.h"

namespace zr::platform {
namespace {

namespace fs = std::filesystem;
using zr::testing::ScratchDir;
using zr::testing::write_file;

// Paths are made relative by text alone, so a link keeps its own name instead of its target's, and
// forward slashes make the keys alike on every platform. A path visited twice would still fill one
// map entry; order would list it twice.
std::map<std::string, std::pair<EntryKind, std::size_t>> walk_all(const fs::path& root,
                                                                  std::vector<std::string>* order = nullptr) {
  std::map<std::string, std::pair<EntryKind, std::size_t>> seen;
  walk_tree(root, [&](const WalkEntry& e) {
    const std::string rel = e.path.lexically_relative(root).generic_string();
    seen[rel] = {e.kind, e.depth};
    if (order) order->push_back(rel);
    return WalkAction::next;
  });
  return seen;
}

#ifndef _WIN32
// Both links are reported as links at depth 0, even the one whose target does not exist. Nothing
// from the outside folder may appear, since the maps must match exactly.
TEST(DirWalk, VisitsEveryDepthWithoutFollowingLinks) {
  ScratchDir dir;
  ScratchDir outside;
  write_file(dir / "a.txt", "a");
  write_file(dir / "sub/deeper/b.txt", "b");
  fs::create_directories(dir / "empty");
  write_file(outside / "hidden.txt", "x");
  fs::create_directory_symlink(outside.path(), dir / "link_dir");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  const auto seen = walk_all(dir.path());
  using P = std::pair<EntryKind, std::size_t>;
  const std::map<std::string, P> expected = {
      {"a.txt", P{EntryKind::file, 0}},           {"sub", P{EntryKind::directory, 0}},
      {"sub/deeper", P{EntryKind::directory, 1}}, {"sub/deeper/b.txt", P{EntryKind::file, 2}},
      {"empty", P{EntryKind::directory, 0}},      {"link_dir", P{EntryKind::symlink, 0}},
      {"dangling", P{EntryKind::symlink, 0}},
  };
  EXPECT_EQ(seen, expected);
}
#endif

TEST(DirWalk, FolderComesBeforeItsContents) {
  ScratchDir dir;
  write_file(dir / "x/y/z.txt", "z");
  write_file(dir / "w/v.txt", "v");
  std::vector<std::string> order;
  walk_all(dir.path(), &order);
  // A name that was not visited gets order.size(), which is past every real position, so a missing
  // parent fails its comparison.
  auto pos = [&](const std::string& name) {
    return std::find(order.begin(), order.end(), name) - order.begin();
  };
  EXPECT_LT(pos("x"), pos("x/y"));
  EXPECT_LT(pos("x/y"), pos("x/y/z.txt"));
  EXPECT_LT(pos("w"), pos("w/v.txt"));
}

TEST(DirWalk, SkipAndStop) {
  ScratchDir dir;
  write_file(dir / "skip/inner.txt", "i");
  write_file(dir / "keep.txt", "k");
  std::vector<std::string> seen;
  // The skipped folder is still reported itself, so two names are seen: skip and keep.txt. The
  // second walk ends right after its first callback.
  walk_tree(dir.path(), [&](const WalkEntry& e) {
    seen.push_back(e.path.filename().string());
    return e.path.filename() == "skip" ? WalkAction::skip_children : WalkAction::next;
  });
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "inner.txt"), 0);
  EXPECT_EQ(seen.size(), 2u);
  int visits = 0;
  walk_tree(dir.path(), [&](const WalkEntry&) {
    ++visits;
    return WalkAction::stop;
  });
  EXPECT_EQ(visits, 1);
}

TEST(DirWalk, RootThatCannotBeListed) {
  ScratchDir dir;
  write_file(dir / "file", "f");
  int visits = 0;
  // The three walks share one counter. The last finds the single file, so a total of 1 also shows
  // that the two failed walks made no callbacks.
  auto count = [&](const WalkEntry&) {
    ++visits;
    return WalkAction::next;
  };
  EXPECT_FALSE(walk_tree(dir / "missing", count));
  EXPECT_FALSE(walk_tree(dir / "file", count));
  EXPECT_TRUE(walk_tree(dir.path(), count));
  EXPECT_EQ(visits, 1);
}

TEST(DirWalk, VeryDeepTreeDoesNotRecurse) {
  ScratchDir dir;
  fs::path deep = dir.path();
  std::string rel;
  for (int i = 0; i < 200; ++i) {
    rel += (i ? "/" : "") + std::string("d");
  }
  fs::create_directories(dir / rel);
  std::size_t max_depth = 0;
  walk_tree(dir.path(), [&](const WalkEntry& e) {
    max_depth = std::max(max_depth, e.depth);
    return WalkAction::next;
  });
  // The 200 nested folders start at depth 0, so the innermost is at 199.
  EXPECT_EQ(max_depth, 199u);
}

}  // namespace
}  // namespace zr::platform
