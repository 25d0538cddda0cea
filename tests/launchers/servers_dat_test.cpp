/*
 * Checks how the server list in a game folder is created, updated, backed up and refused, on real
 * files in scratch folders. A typical case builds a list with server() and servers_file(), runs
 * update_servers_dat() on its folder, then parses the result with read_independently() and looks
 * at it through entries(). That parser is a node script, or on Windows the project's own NBT
 * reader with a round-trip check. Failure cases also compare the raw bytes, since a failed update
 * must leave the list as it was. The rename hook is process-wide state, so the test that swaps it
 * must put it back.
 */
#include "installer/launchers/servers_dat.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/windows/windows_api.h"
#endif

#include <nlohmann/json.hpp>

#include "installer/launchers/file_replace.h"
#include "installer/launchers/server_address.h"
#include "installer/nbt/nbt_io.h"
#include "tests/support/test_support.h"
#ifndef _WIN32
#include "tests/support/unreadable_files.h"
#endif

namespace zr::launchers {
namespace {

namespace fs = std::filesystem;
using nbt::Compound;
using nbt::List;
using nbt::Tag;
using nbt::TagType;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// Strings are compared as hex because the names under test may hold bytes that are not valid
// UTF-8, which JSON text cannot carry.
std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The loop variable is unsigned so that bytes from 0x80 up give a valid index: 0xED becomes
  // digits[14] and digits[13], "ed". With a signed char the shift would give a negative index.
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

#ifdef _WIN32
// The tree in nbt-check's form (see below), strings as the hex of their bytes.
nlohmann::json tree(const Tag& tag) {
  // Ordered by NBT tag number, which starts at 1 for byte, hence the "- 1" at each lookup: a
  // compound is number 10 and sits at index 9.
  static const char* const names[] = {"byte",      "short",  "int",  "long",     "float",    "double",
                                      "byteArray", "string", "list", "compound", "intArray", "longArray"};
  nlohmann::json out = {{"type", names[static_cast<int>(tag.type()) - 1]}};
  if (const auto* text = tag.get_if<std::string>()) {
    out["hex"] = hex(*text);
  } else if (const auto* compound = tag.get_if<Compound>()) {
    out["value"] = nlohmann::json::object();
    for (const auto& entry : compound->entries) out["value"][entry.name] = tree(entry.tag);
  } else if (const auto* list = tag.get_if<List>()) {
    // The end type has number 0 and would index the table at -1, so it is named apart. It can turn
    // up as the element type of an empty list.
    out["elementType"] =
        list->element_type == TagType::end ? "end" : names[static_cast<int>(list->element_type) - 1];
    out["items"] = nlohmann::json::array();
    for (const auto& item : list->items) out["items"].push_back(tree(item));
  } else {
    // Strings, compounds and lists were handled above, but the generic lambda is still compiled
    // for each alternative of the variant, so the type checks keep it from assigning those to the
    // JSON value.
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_arithmetic_v<V>)
            out["value"] = v;
          else if constexpr (std::is_same_v<V, nbt::ByteArray> || std::is_same_v<V, nbt::IntArray> ||
                             std::is_same_v<V, nbt::LongArray>)
            out["value"] = v;
        },
        tag.value);
  }
  return out;
}

// Under wine there is no node: the project's own reader, and the root must
// span the whole file (written back, it gives the same bytes).
nlohmann::json read_independently(const fs::path& file) {
  const std::string bytes = read_file(file);
  auto root = nbt::read_nbt(bytes);
  EXPECT_TRUE(root.ok()) << (root.ok() ? "" : root.error());
  // EXPECT does not leave the function, so this return keeps the failed result from being
  // dereferenced below. The caller then gets a null document.
  if (!root.ok()) return nlohmann::json();
  // Bytes left over after the root would be missing from the rewritten text, so comparing it with
  // the file finds trailing data that a successful read alone might not show.
  auto again = nbt::write_nbt(root->tag, root->name);
  EXPECT_TRUE(again.ok() && *again == bytes) << "the root tag does not span the file";
  return {{"name", root->name}, {"root", tree(root->tag)}};
}
#else
// Parses the file with prismarine-nbt (see nbt-check/check.js).
nlohmann::json read_independently(const fs::path& file) {
  std::string output;
  const auto script = testing::source_dir() / "tests/launchers/nbt-check/check.js";
  // The output is captured for two uses: it is the JSON document on success and the explanation in
  // the failure message otherwise. It is parsed only when the status is 0.
  int status = testing::run_program({"node", script.string(), file.string()}, &output);
  EXPECT_EQ(status, 0) << "run tools/install-deps for the nbt-check packages\n" << output;
  return status == 0 ? nlohmann::json::parse(output) : nlohmann::json();
}
#endif

// Extra tags are added after name and ip, so the name comes first in the entry. They are how a
// test gives an entry members such as icon or hidden.
Tag server(std::string name, std::string ip, std::vector<nbt::NamedTag> extra = {}) {
  Compound entry;
  entry.set("name", Tag::string(std::move(name)));
  entry.set("ip", Tag::string(std::move(ip)));
  for (auto& e : extra) entry.set(e.name, std::move(e.tag));
  return Tag::compound(std::move(entry));
}

// Root extras go in ahead of the list, and the list is declared as holding compounds even when it
// has no entries, as in servers_file({}).
std::string servers_file(std::vector<Tag> servers, std::vector<nbt::NamedTag> root_extra = {}) {
  Compound root;
  for (auto& e : root_extra) root.set(e.name, std::move(e.tag));
  root.set("servers", Tag::list(List{TagType::compound, std::move(servers)}));
  return *nbt::write_nbt(Tag::compound(std::move(root)));
}

// Copies of the addresses as std::string, so that the tests can join them with other text and
// change their letters.
std::string current() { return std::string(current_server_address()); }
std::string legacy() { return std::string(legacy_server_address()); }

// The list entries as the independent reader sees them.
const nlohmann::json& entries(const nlohmann::json& doc) { return doc["root"]["value"]["servers"]["items"]; }
// Both helpers expect an entry that has these members: operator[] on a const JSON value does not
// create a missing key, and looking one up is undefined. Check the entry count with ASSERT before
// indexing.
std::string name_hex(const nlohmann::json& entry) { return entry["value"]["name"]["hex"]; }
std::string ip_hex(const nlohmann::json& entry) { return entry["value"]["ip"]["hex"]; }

// Checks the three members an updated entry must have, including the tag type of acceptTextures: a
// 1 stored as an int would have the right value and still fail. Other members, such as hidden, are
// left to the caller.
void expect_ours(const nlohmann::json& entry) {
  EXPECT_EQ(name_hex(entry), hex("ZiduravaduRER"));
  EXPECT_EQ(ip_hex(entry), hex(current()));
  EXPECT_EQ(entry["value"]["acceptTextures"]["type"], "byte");
  EXPECT_EQ(entry["value"]["acceptTextures"]["value"], 1);
}

// Guards against an address that was cut or altered when it was built in. Of the 35 characters, 6
// are ":25570", which leaves a 29-character host; the 25-character legacy address has no port and
// is therefore a different host.
TEST(ServersDat, TheAddressesHaveTheirDeployedLengths) {
  EXPECT_EQ(current_server_address().size(), 35u);
  EXPECT_TRUE(current_server_address().ends_with(":25570"));
  EXPECT_EQ(legacy_server_address().size(), 25u);
  EXPECT_EQ(legacy_server_address().find(':'), std::string_view::npos);
}

// The game folder does not exist either, so the update has to make it. With no earlier list there
// is nothing to back up, and no backups folder may appear.
TEST(ServersDat, CreatesTheListWhenThereIsNone) {
  ScratchDir dir;
  auto result = update_servers_dat(dir / "game");
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_TRUE(result.value());
  // The document is kept in a variable because entries() returns a reference into it. A temporary
  // works only within one expression, as in entries(read_independently(file)).size().
  auto doc = read_independently(dir / "game" / "servers.dat");
  EXPECT_EQ(doc["name"], "");
  ASSERT_EQ(entries(doc).size(), 1u);
  expect_ours(entries(doc)[0]);
  // Exactly name, ip and acceptTextures: a new entry gets no hidden tag, while an existing one has
  // its hidden tag set to 0.
  EXPECT_EQ(entries(doc)[0]["value"].size(), 3u);
  EXPECT_FALSE(fs::exists(dir / "game" / ".ziduravadurer-backups"));
  EXPECT_FALSE(fs::exists(dir / "game" / "servers.dat.tmp"));
}

// Zero bytes count as a list without entries and not as damaged data, unlike a file that breaks
// off inside a tag. Because the file did exist, its empty content is still copied to the backup.
TEST(ServersDat, AnEmptyFileIsAnEmptyListAndIsBackedUp) {
  ScratchDir dir;
  write_file(dir / "servers.dat", "");
  ASSERT_TRUE(update_servers_dat(dir.path()));
  EXPECT_EQ(entries(read_independently(dir / "servers.dat")).size(), 1u);
  EXPECT_EQ(read_file(dir / ".ziduravadurer-backups" / "servers.dat.bak"), "");
}

TEST(ServersDat, UpdatesTheLegacyEntryInPlaceAndKeepsEverythingElse) {
  ScratchDir dir;
  // A name as the game writes it: the emoji U+1F600 as two 3-byte surrogate halves.
  const std::string emoji_name = "Friends \xED\xA0\xBD\xED\xB8\x80";
  std::string upper_legacy = legacy();
  // Upper case shows that addresses are compared without regard to letter case. The cast to
  // unsigned char is needed because toupper is undefined for negative values.
  for (char& c : upper_legacy) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Two entries match here, one by the legacy and one by the current address. Only the first is
  // rewritten; the second keeps its name "Old too", and no fifth entry is added.
  const std::string before = servers_file(
      {server(emoji_name, "friends.example:25565", {{"icon", Tag::string("iVBORw0KGgo=")}}),
       server("Utf8 \xF0\x9F\x98\x80", "other.example"),
       server("Old name", upper_legacy, {{"acceptTextures", Tag::byte(0)}, {"hidden", Tag::byte(1)}}),
       server("Old too", current())},
      {{"extra", Tag{std::int32_t{42}}}});
  write_file(dir / "servers.dat", before);

  ASSERT_TRUE(update_servers_dat(dir.path()));
  EXPECT_EQ(read_file(dir / ".ziduravadurer-backups" / "servers.dat.bak"), before);

  auto doc = read_independently(dir / "servers.dat");
  ASSERT_EQ(entries(doc).size(), 4u);
  EXPECT_EQ(name_hex(entries(doc)[0]), hex(emoji_name));
  EXPECT_EQ(entries(doc)[0]["value"]["icon"]["hex"], hex("iVBORw0KGgo="));
  EXPECT_EQ(name_hex(entries(doc)[1]), hex("Utf8 \xF0\x9F\x98\x80"));
  expect_ours(entries(doc)[2]);
  // The entry was stored with hidden set to 1, so the update also makes a hidden server visible
  // again.
  EXPECT_EQ(entries(doc)[2]["value"]["hidden"]["value"], 0);
  EXPECT_EQ(name_hex(entries(doc)[3]), hex("Old too"));
  EXPECT_EQ(doc["root"]["value"]["extra"]["value"], 42);

  // The untouched entries are byte for byte what they were.
  const std::string after = read_file(dir / "servers.dat");
  // NBT stores a two-byte length before the text of a string. Here it changes from 8 for "Old
  // name" to 13 for the new name, so the comparison must stop two bytes before the text. The entry
  // count lies inside the compared part and stays 4.
  const std::size_t untouched = before.find("Old name") - 2;  // up to the changed name's length
  EXPECT_EQ(after.substr(0, untouched), before.substr(0, untouched));
}

// None of the three near misses counts as a match: the host without its port, the address with a
// trailing blank, and the legacy address with a letter in front. A new entry therefore goes in at
// the front and moves the others down by one, giving four.
TEST(ServersDat, MatchesWholeAddressesOnly) {
  ScratchDir dir;
  const std::string host = current().substr(0, current().rfind(':'));
  write_file(dir / "servers.dat",
             servers_file({server("A", host), server("B", current() + " "), server("C", "x" + legacy())}));
  ASSERT_TRUE(update_servers_dat(dir.path()));
  auto doc = read_independently(dir / "servers.dat");
  ASSERT_EQ(entries(doc).size(), 4u);
  expect_ours(entries(doc)[0]);
  EXPECT_EQ(name_hex(entries(doc)[1]), hex("A"));
  EXPECT_EQ(name_hex(entries(doc)[3]), hex("C"));
}

TEST(ServersDat, RunningTwiceKeepsOneEntry) {
  ScratchDir dir;
  write_file(dir / "servers.dat", servers_file({server("A", "a.example")}));
  ASSERT_TRUE(update_servers_dat(dir.path()));
  const std::string first = read_file(dir / "servers.dat");
  ASSERT_TRUE(update_servers_dat(dir.path()));
  EXPECT_EQ(read_file(dir / "servers.dat"), first);
  // The second run makes a backup too, although it changes nothing, and so replaces the copy of
  // the original list with the output of the first run.
  EXPECT_EQ(read_file(dir / ".ziduravadurer-backups" / "servers.dat.bak"), first);
  EXPECT_EQ(entries(read_independently(dir / "servers.dat")).size(), 2u);
}

// Input that cannot be used must be refused before anything is written: the list keeps its bytes
// and not even the backups folder is made.
TEST(ServersDat, RefusesFilesItCannotRead) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  Compound string_servers;
  string_servers.set("servers", Tag::string("x"));
  Compound int_list;
  // The list needs an element here, because its int type is what makes it unusable as a list of
  // servers.
  int_list.set("servers", Tag::list(List{TagType::int32, {Tag{std::int32_t{1}}}}));
  const Case cases[] = {
      // A whole gzip header, NUL bytes and all, not the three bytes before the first NUL.
      {"gzip", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8),
       "Failed parsing servers.dat. Close Minecraft and retry. " + std::string(nbt::kGzipInputError)},
      {"servers is a string", *nbt::write_nbt(Tag::compound(string_servers)),
       "Failed parsing servers.dat. Close Minecraft and retry."},
      {"servers holds ints", *nbt::write_nbt(Tag::compound(int_list)),
       "Failed parsing servers.dat. Close Minecraft and retry."},
      {"root is a list", *nbt::write_nbt(Tag::list()),
       "Failed parsing servers.dat. Close Minecraft and retry."},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    write_file(dir / "servers.dat", c.bytes);
    auto result = update_servers_dat(dir.path());
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().message, c.message) << c.what;
    EXPECT_EQ(read_file(dir / "servers.dat"), c.bytes) << c.what;
    EXPECT_FALSE(fs::exists(dir / ".ziduravadurer-backups")) << c.what;
  }

  ScratchDir truncated;
  write_file(truncated / "servers.dat", "\x0A\x00\x00\x09");
  auto result = update_servers_dat(truncated.path());
  ASSERT_FALSE(result);
  // rfind with position 0 can match only at the start, so a result of 0 means "starts with". The
  // reader's own detail follows this prefix and is not pinned down.
  EXPECT_EQ(result.error().message.rfind(
                "Failed parsing servers.dat. Close Minecraft and retry. NBT data is truncated", 0),
            0u)
      << result.error().message;
}

// Each part puts an obstacle at a different step: the game folder, the backups folder, the backup
// copy and the temporary file. The steps have different error texts, and the list must survive
// each failure that comes after it exists.
TEST(ServersDat, ReportsFoldersAndBackupsItCannotWrite) {
  ScratchDir dir;
  write_file(dir / "file", "");
  // The parent of the game folder is a regular file, so the folder cannot be made. The message
  // carries the system's error and does not mention servers.dat.
  auto game = update_servers_dat(dir / "file" / "game");
  ASSERT_FALSE(game);
  EXPECT_NE(game.error().message.find("(os error "), std::string::npos);
  EXPECT_EQ(game.error().message.find("servers.dat"), std::string::npos);

  // A file where the backups folder must be: the OS text alone, servers.dat untouched.
  const std::string list = servers_file({server("A", "a.example")});
  write_file(dir / "g1" / "servers.dat", list);
  write_file(dir / "g1" / ".ziduravadurer-backups", "");
  auto backups = update_servers_dat(dir / "g1");
  ASSERT_FALSE(backups);
  EXPECT_EQ(backups.error().message.find("Failed"), std::string::npos) << backups.error().message;
  EXPECT_EQ(read_file(dir / "g1" / "servers.dat"), list);

  // A folder where the backup copy must go.
  write_file(dir / "g2" / "servers.dat", list);
  // The inner folder "x" keeps the obstacle from being empty, so it cannot be removed as an empty
  // folder could.
  fs::create_directories(dir / "g2" / ".ziduravadurer-backups" / "servers.dat.bak" / "x");
  auto copy = update_servers_dat(dir / "g2");
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error().message.rfind("Failed to back up servers.dat: ", 0), 0u) << copy.error().message;
  EXPECT_EQ(read_file(dir / "g2" / "servers.dat"), list);

  // A folder where the temporary file must go.
  write_file(dir / "g3" / "servers.dat", list);
  fs::create_directories(dir / "g3" / "servers.dat.tmp");
  auto tmp = update_servers_dat(dir / "g3");
  ASSERT_FALSE(tmp);
#ifdef _WIN32
  // Windows names the fault in its own words.
  EXPECT_EQ(tmp.error().message.rfind("Failed writing temporary servers.dat: ", 0), 0u)
      << tmp.error().message;
  EXPECT_NE(tmp.error().message.find("(os error "), std::string::npos) << tmp.error().message;
#else
  // Error 17 is EEXIST: a folder at the temporary name stops the update, whereas a leftover
  // regular file there is replaced.
  EXPECT_EQ(tmp.error().message, "Failed writing temporary servers.dat: File exists (os error 17)");
#endif
  EXPECT_EQ(read_file(dir / "g3" / "servers.dat"), list);
}

// An empty folder holds nothing to lose and gives way to the new list. One with content is kept,
// the update fails with the same text on every platform, and the temporary file is removed.
TEST(ServersDat, AFolderInPlaceOfTheListIsReplacedOnlyWhenEmpty) {
  ScratchDir dir;
  fs::create_directories(dir / "empty" / "servers.dat");
  ASSERT_TRUE(update_servers_dat(dir / "empty"));
  EXPECT_EQ(entries(read_independently(dir / "empty" / "servers.dat")).size(), 1u);

  fs::create_directories(dir / "full" / "servers.dat" / "keep");
  auto result = update_servers_dat(dir / "full");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Failed replacing servers.dat: Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(dir / "full" / "servers.dat" / "keep"));
  EXPECT_FALSE(fs::exists(dir / "full" / "servers.dat.tmp"));
}

// Stands in for the rename step and refuses each call, so that the update has to bring the new
// list into place in another way.
std::error_code refuse_rename(const fs::path&, const fs::path&) {
  return {32, std::system_category()};  // what a sharing violation looks like on Windows
}

TEST(ServersDat, ARefusedRenameNeverLeavesTheListMissing) {
  ScratchDir dir;
  write_file(dir / "servers.dat", servers_file({server("A", "a.example")}));
  auto previous = set_rename_function_for_testing(&refuse_rename);
  auto result = update_servers_dat(dir.path());
  // Restored before the first ASSERT, because a failing ASSERT returns from the test at once and
  // would leave the refusing function in place for later tests.
  set_rename_function_for_testing(previous);
  ASSERT_TRUE(result) << result.error().message;
  auto doc = read_independently(dir / "servers.dat");
  ASSERT_EQ(entries(doc).size(), 2u);
  expect_ours(entries(doc)[0]);
  EXPECT_FALSE(fs::exists(dir / "servers.dat.tmp"));
}

TEST(ServersDat, ALeftoverTemporaryFileIsReplaced) {
  ScratchDir dir;
  write_file(dir / "servers.dat", servers_file({server("A", "a.example")}));
  // The leftover is not valid NBT, so the final list can only come out right if its content is
  // discarded and not appended to or taken over.
  write_file(dir / "servers.dat.tmp", "cut short by an earlier run");
  ASSERT_TRUE(update_servers_dat(dir.path()));
  EXPECT_EQ(entries(read_independently(dir / "servers.dat")).size(), 2u);
  EXPECT_FALSE(fs::exists(dir / "servers.dat.tmp"));
}

#ifndef _WIN32
// A rename onto the link's own name would replace the link with a regular file and leave the
// shared list stale. The link must stay a link and its target must get the entry.
TEST(ServersDat, WritesThroughALinkedList) {
  ScratchDir dir;
  write_file(dir / "shared" / "servers.dat", servers_file({}));
  fs::create_directory(dir / "game");
  fs::create_symlink(dir / "shared" / "servers.dat", dir / "game" / "servers.dat");
  ASSERT_TRUE(update_servers_dat(dir / "game"));
  EXPECT_TRUE(fs::is_symlink(dir / "game" / "servers.dat"));
  EXPECT_EQ(entries(read_independently(dir / "shared" / "servers.dat")).size(), 1u);
}

// What stands at the list's name and is no list to read: a pipe or a link to
// an endless device is no list (the new one takes its name; the device itself
// is never written); a file past any real list is refused, and stays.
TEST(ServersDat, PipesDevicesAndHugeFilesNeverHangOrFillTheMemory) {
  ScratchDir dir;
  // Opening a pipe for reading blocks until a writer comes, and an endless device never reports an
  // end of file, so a plain read would hang or go on growing.
  testing::make_fifo(dir / "pipe" / "servers.dat");
  testing::make_endless_link(dir / "zero" / "servers.dat");
  for (const char* game : {"pipe", "zero"}) {
    SCOPED_TRACE(game);
    run::RunResult<bool> result = false;
    // The time limit turns a hang into a failed expectation instead of a test run that never ends.
    EXPECT_TRUE(testing::finishes_within(std::chrono::seconds(60), {dir / game / "servers.dat"},
                                         [&] { result = update_servers_dat(dir / game); }));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(entries(read_independently(dir / game / "servers.dat")).size(), 1u);
    // Neither a pipe nor a device has list content worth keeping, so no backup is made, unlike for
    // an empty regular file.
    EXPECT_FALSE(fs::exists(dir / game / ".ziduravadurer-backups"));
  }
  EXPECT_TRUE(fs::is_character_file("/dev/zero"));

  // 64 << 20 is 67108864, so the file is one byte over 64 MiB. Being sparse, it has that size
  // without taking up the disk space.
  testing::make_sparse_file(dir / "huge" / "servers.dat", (std::uintmax_t{64} << 20) + 1);
  auto huge = update_servers_dat(dir / "huge");
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message, "Failed reading servers.dat: the file is too large");
  EXPECT_EQ(fs::file_size(dir / "huge" / "servers.dat"), (std::uintmax_t{64} << 20) + 1);
}
#endif

// Covers the steps before the update: a blank path is refused, a folder with no game files is
// refused without creating a list, and an instance folder leads to the .minecraft folder inside
// it. Here an empty options.txt is enough to mark that folder.
TEST(AddServerEntry, ResolvesTheGameFolderFirst) {
  ScratchDir dir;
  auto empty = add_server_entry("  ");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "Minecraft directory is required.");

  fs::create_directories(dir / "nothing");
  auto nothing = add_server_entry((dir / "nothing").string());
  ASSERT_FALSE(nothing.ok());
  EXPECT_EQ(
      nothing.error(),
      "Select the folder that contains Minecraft files (mods/config/options.txt/servers.dat or the instance "
      ".minecraft folder).");
  EXPECT_FALSE(fs::exists(dir / "nothing" / "servers.dat"));

  write_file(dir / "inst" / ".minecraft" / "options.txt", "");
  auto added = add_server_entry((dir / "inst").string());
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_EQ(added->mc_dir, (dir / "inst" / ".minecraft").string());
  EXPECT_TRUE(added->updated);
  EXPECT_EQ(entries(read_independently(dir / "inst" / ".minecraft" / "servers.dat")).size(), 1u);

  // The presence of servers.dat is enough for the folder to be accepted, so this error comes from
  // the update itself and is passed on with its text.
  write_file(dir / "broken" / "servers.dat", "\x1F\x8B\x08");
  auto broken = add_server_entry((dir / "broken").string());
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().rfind("Failed parsing servers.dat. Close Minecraft and retry. ", 0), 0u);
}

// An error category whose texts are chosen by the test.
class TextCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "text"; }
  // The code is ignored and the text is the same for each value, so a case using this category can
  // be recognised only by its wording, not by its number.
  std::string message(int) const override { return "The volume is Blocked by policy"; }
};

#ifdef _WIN32
// The game holds the list open: without write sharing (reading it) and without
// any sharing. The update fails with the in-use text, the list keeps its
// bytes and no temporary stays.
TEST(ServersDat, WindowsAListHeldOpenByTheGameKeepsItsBytes) {
  // With read sharing the list can still be read and the failure comes when it is replaced; with
  // no sharing, reading it already fails. Both must end in the same message.
  for (DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{0}}) {
    ScratchDir dir;
    const std::string before = servers_file({server("A", "a.example")});
    write_file(dir / "servers.dat", before);
    HANDLE held = CreateFileW((dir / "servers.dat").c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto result = update_servers_dat(dir.path());
    // Closed before the checks: a failing ASSERT would return with the handle still open, and
    // without sharing the read_file below could not open the list.
    CloseHandle(held);
    ASSERT_FALSE(result) << share;
    EXPECT_EQ(result.error().message,
              "servers.dat is currently in use. Close Minecraft and launchers, then retry.");
    EXPECT_EQ(read_file(dir / "servers.dat"), before) << share;
    EXPECT_FALSE(fs::exists(dir / "servers.dat.tmp")) << share;
  }
}
#endif

TEST(ServersDatIoError, TellsAFileInUseApart) {
  // An error_code keeps only a pointer to its category, so the category has to outlive the cases
  // that refer to it.
  static const TextCategory kTextCategory;
  struct Case {
    std::error_code error;
    std::string message;
  };
  const std::string in_use = "servers.dat is currently in use. Close Minecraft and launchers, then retry.";
#ifdef _WIN32
  const std::error_category& errno_category = std::generic_category();  // the system's codes are Win32's
#else
  const std::error_category& errno_category = std::system_category();
#endif
  // The same refusal is read differently by platform: access denied counts as a file in use on
  // Windows, where an open handle can cause it, but elsewhere it is reported as a permission
  // problem.
  const Case cases[] = {
      {std::make_error_code(std::errc::operation_would_block), in_use},
      {{EBUSY, errno_category}, in_use},  // "Device or resource busy"
      {{1, kTextCategory}, in_use},       // "locked" inside "Blocked"
      {{ENOENT, errno_category}, "Failed reading servers.dat: No such file or directory (os error 2)"},
#ifdef _WIN32
      // What a file held by the game gives on Windows.
      {{ERROR_SHARING_VIOLATION, std::system_category()}, in_use},
      {{ERROR_LOCK_VIOLATION, std::system_category()}, in_use},
      {{ERROR_ACCESS_DENIED, std::system_category()}, in_use},
      {std::make_error_code(std::errc::permission_denied), in_use},
#else
      // A read-only folder or a list of another user: nothing holds the file.
      {{EACCES, errno_category}, "Failed reading servers.dat: Permission denied (os error 13)"},
      {{EPERM, errno_category}, "Failed reading servers.dat: Operation not permitted (os error 1)"},
      {{EROFS, errno_category}, "Failed reading servers.dat: Read-only file system (os error 30)"},
#endif
  };
  for (const auto& c : cases)
    EXPECT_EQ(servers_dat_io_error("reading", c.error).message, c.message) << c.error;
  // The first argument is the verb placed in the general message, "reading" above and "replacing"
  // here. The in-use text does not contain it.
  EXPECT_EQ(servers_dat_io_error("replacing", {EIO, errno_category}).message,
            "Failed replacing servers.dat: Input/output error (os error 5)");
  EXPECT_EQ(servers_dat_backup_error("disk full").message, "Failed to back up servers.dat: disk full");
}

}  // namespace
}  // namespace zr::launchers
