// Full paths: a name's bytes, whatever they are, survive the wide text and come back.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/config/ioss_param_table.h"
#include "host/runtime/file_util.h"
#include "host/runtime/fio.h"
#include "host/runtime/mio.h"
#include "support/host_fixture.h"
#include "support/scratch_folder.h"

namespace {

struct path_case {
  const char* name;
  std::string bytes;
  std::wstring wide;
};
void PrintTo(const path_case& c, std::ostream* os) { *os << c.name; }

class full_path : public test::host_test, public ::testing::WithParamInterface<path_case> {};

TEST_P(full_path, keeps_every_byte_of_the_name) {
  const path_case& c = GetParam();
  host::fio::set_working_folder("/work");
  const std::wstring wide = fio_get_unc_full_path(c.bytes.c_str());
  EXPECT_EQ(wide, L"/work/" + c.wide);
  EXPECT_EQ(host::fio::native_path(wide).native(), "/work/" + c.bytes);
}

// Valid UTF-8 reads as its characters; each byte of anything else as 0xDC00 + the byte, which
// no valid sequence gives (encoded surrogates are invalid themselves).
INSTANTIATE_TEST_SUITE_P(
    names, full_path,
    ::testing::Values(path_case{"ascii", "dump.txt", L"dump.txt"},
                      path_case{"two_byte_utf8", "caf\xC3\xA9", L"caf\u00E9"},
                      path_case{"three_byte_utf8", "\xE2\x82\xAC", L"\u20AC"},
                      path_case{"four_byte_utf8", "\xF0\x9F\x98\x80", L"\U0001F600"},
                      path_case{"lone_ff", "a\xFF" "b", L"a\xDCFF" L"b"},
                      path_case{"cut_sequence", "\xC3", L"\xDCC3"},
                      path_case{"continuation_alone", "\x80", L"\xDC80"},
                      path_case{"overlong_slash", "\xC0\xAF", L"\xDCC0\xDCAF"},
                      path_case{"encoded_surrogate", "\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},
                      path_case{"past_the_last_character", "\xF4\x90\x80\x80", L"\xDCF4\xDC90\xDC80\xDC80"},
                      path_case{"escape_lookalike", "\xED\xB3\xBF", L"\xDCED\xDCB3\xDCBF"}),
    ::testing::PrintToStringParamName());

TEST_F(full_path, absolute_names_ignore_the_working_folder_and_both_are_normalised) {
  host::fio::set_working_folder("/work/./a/");
  EXPECT_EQ(fio_get_unc_full_path("/tmp/../x\xFF"), L"/x\xDCFF");
  EXPECT_EQ(fio_get_unc_full_path("b/../c"), L"/work/a/c");
}

// Without a working folder the process's current folder counts; with it gone the name stays
// relative, and opening it fails as it would anyway.
TEST_F(full_path, a_current_folder_that_is_gone_leaves_the_name_relative) {
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path gone =
      std::filesystem::path(::testing::TempDir()) / ("fio_gone_\xFF." + std::to_string(::getpid()));
  std::filesystem::create_directories(gone);
  std::filesystem::current_path(gone);
  EXPECT_EQ(host::fio::native_path(fio_get_unc_full_path("x")), gone / "x");
  std::filesystem::remove(gone);
  EXPECT_EQ(fio_get_unc_full_path("x"), L"x");
  std::filesystem::current_path(before);
}

// The host's own writers name their files the same way: the file written is the file named.
TEST_F(full_path, the_hex_and_table_writers_keep_the_bytes_of_their_file_names) {
  const test::scratch_folder folder("fio_writers_caf\xC3\xA9_\xFF");
  MIO_FILE hex(true);
  hex.set_file_type(0);
  hex.set_word_size(32);
  hex.set_memory_radix(3);
  hex.set_memory_initialize_value("0");
  hex.set_number_of_words(1);
  hex.set_file_name("hex_caf\xC3\xA9_\xFF.hex");
  hex.set_data_words({"00000002"});
  EXPECT_TRUE(hex.write_file());
  const std::unique_ptr<IOSS_PARAM_TABLE> table(create_ioss_param_table(DEV_FAMILY_ENUM{29}));
  table->dump_contents("table_\xFF.txt");
  EXPECT_THAT(folder.files(), ::testing::ElementsAre("hex_caf\xC3\xA9_\xFF.hex", "table_\xFF.txt"));
  EXPECT_EQ(folder.read("hex_caf\xC3\xA9_\xFF.hex"), ":0400000000000002FA\n:00000001FF\n");
}

// The temporary a whole write goes through must fit the folder's name limit as well: names
// from the last one that leaves room for its suffix up to the limit itself are all written,
// and one past the limit is refused with nothing left behind.
TEST_F(full_path, whole_writes_take_every_name_up_to_the_length_limit) {
  const test::scratch_folder folder("fio_long_names");
  const long limit = ::pathconf(folder.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(limit, 8);
  for (const long length : {limit - 7, limit - 6, limit, limit + 1}) {
    SCOPED_TRACE(length);
    const std::string name = "\xFF" + std::string(static_cast<std::size_t>(length) - 1, 'n');
    const bool fits = length <= limit;
    EXPECT_EQ(host::write_file_whole((folder.path() / name).string(), "text\n"), fits);
    if (fits) {
      EXPECT_THAT(folder.files(), ::testing::ElementsAre(name));
      EXPECT_EQ(folder.read(name), "text\n");
      std::filesystem::remove(folder.path() / name);
    }
    EXPECT_THAT(folder.files(), ::testing::IsEmpty());
  }
}

// ---- whole writes do what opening the file for writing does -------------------------------------

namespace fs = std::filesystem;

class whole_write : public test::host_test {
 protected:
  void SetUp() override {
    test::host_test::SetUp();
    folder = std::make_unique<test::scratch_folder>("whole_write");
  }
  void TearDown() override {
    // A folder a test closed to writes must still be emptied.
    fs::permissions(path(), fs::perms::owner_all, fs::perm_options::add);
    folder.reset();
  }
  const fs::path& path() const { return folder->path(); }
  static void put(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
  static fs::perms mode(const fs::path& file) { return fs::status(file).permissions(); }
  std::unique_ptr<test::scratch_folder> folder;
};

constexpr uid_t k_other_user = 65534;

// Runs `write` in a child process as a user other than the files' owner (root drops to another
// user; anyone else already is one) and answers what it answered; nothing where this system
// lets root take no other user.
std::optional<bool> write_as_another_user(const std::function<bool()>& write) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(k_other_user) != 0 || ::setuid(k_other_user) != 0))
      std::_Exit(3);
    std::_Exit(write() ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 3) {
    ADD_FAILURE() << "the writing process did not end by itself";
    return std::nullopt;
  }
  if (WEXITSTATUS(status) == 3) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

// A path of exactly `length` bytes under `root`: folders of 200 bytes, then a file name that takes
// the rest (51 to 251 bytes, within any folder's name limit).
fs::path path_of_length(const fs::path& root, std::size_t length) {
  fs::path folder = root;
  while (folder.native().size() + 1 + 200 + 1 + 50 < length) folder /= std::string(200, 'd');
  return folder / std::string(length - folder.native().size() - 1, 'r');
}

TEST_F(whole_write, a_path_at_the_system_limit_is_written_and_one_past_it_refused) {
  const fs::path at_limit = path_of_length(path(), PATH_MAX - 1);
  ASSERT_EQ(at_limit.native().size(), static_cast<std::size_t>(PATH_MAX - 1));
  fs::create_directories(at_limit.parent_path());
  EXPECT_TRUE(host::write_file_whole(at_limit.native(), "text\n"));
  std::ifstream in(at_limit);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "text\n");
  EXPECT_FALSE(host::write_file_whole(at_limit.native() + "t", "text\n"));
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(at_limit.parent_path())) left.push_back(e.path());
  EXPECT_THAT(left, ::testing::ElementsAre(at_limit));
}

struct link_case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> links;  // link, what it names; the first is written to
  bool file_exists;
};
void PrintTo(const link_case& c, std::ostream* os) { *os << c.name; }

class whole_write_links : public whole_write, public ::testing::WithParamInterface<link_case> {};

// The file the links end at takes the text, and every link stays as it was.
TEST_P(whole_write_links, write_the_file_the_links_name_and_leave_the_links) {
  const link_case& c = GetParam();
  fs::create_directories(path() / "sub");
  if (c.file_exists) {
    put(path() / "real.txt", "old\n");
    fs::permissions(path() / "real.txt", fs::perms(0640));
  }
  for (const auto& [link, target] : c.links)
    fs::create_symlink(target == "ABSOLUTE" ? path() / "real.txt" : fs::path(target), path() / link);
  EXPECT_TRUE(host::write_file_whole((path() / c.links.front().first).native(), "new\n"));
  EXPECT_EQ(folder->read("real.txt"), "new\n");
  if (c.file_exists) {
    EXPECT_EQ(mode(path() / "real.txt"), fs::perms(0640));
  }
  for (const auto& [link, target] : c.links) {
    EXPECT_TRUE(fs::is_symlink(path() / link)) << link;
    EXPECT_EQ(fs::read_symlink(path() / link), target == "ABSOLUTE" ? path() / "real.txt" : fs::path(target));
  }
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(path())) left.push_back(e.path().lexically_relative(path()));
  std::vector<std::string> expected{"real.txt", "sub"};
  for (const auto& link : c.links) expected.push_back(link.first);
  EXPECT_THAT(left, ::testing::UnorderedElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
    layouts, whole_write_links,
    ::testing::Values(link_case{"beside_it", {{"link", "real.txt"}}, true},
                      link_case{"absolute", {{"link", "ABSOLUTE"}}, true},
                      link_case{"read_from_the_links_own_folder", {{"sub/link", "../real.txt"}}, true},
                      link_case{"a_chain", {{"link", "sub/next"}, {"sub/next", "../real.txt"}}, true},
                      link_case{"to_a_file_not_yet_there", {{"link", "real.txt"}}, false}),
    ::testing::PrintToStringParamName());

TEST_F(whole_write, links_in_a_loop_write_nothing) {
  fs::create_symlink("b", path() / "a");
  fs::create_symlink("a", path() / "b");
  EXPECT_FALSE(host::write_file_whole((path() / "a").native(), "new\n"));
  EXPECT_THAT(folder->files(), ::testing::ElementsAre("a", "b"));
}

// In a folder anyone may write and only owners delete from, a link another user left there
// steers nobody's write, as the system refuses to follow it there.
TEST_F(whole_write, a_strangers_link_in_a_shared_folder_is_not_followed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a link owned by another user";
  const fs::path shared = path() / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms(01777));
  put(path() / "real.txt", "old\n");
  fs::create_symlink(path() / "real.txt", shared / "link");
  ASSERT_EQ(::lchown((shared / "link").c_str(), k_other_user, k_other_user), 0);
  EXPECT_FALSE(host::write_file_whole((shared / "link").native(), "new\n"));
  EXPECT_EQ(folder->read("real.txt"), "old\n");
  ASSERT_EQ(::lchown((shared / "link").c_str(), 0, 0), 0);
  EXPECT_TRUE(host::write_file_whole((shared / "link").native(), "new\n"));
  EXPECT_EQ(folder->read("real.txt"), "new\n");
}

// A read-only file in a folder anyone may write is not replaced: opening it for writing fails.
TEST_F(whole_write, a_file_the_writer_may_not_write_is_left_as_it_was) {
  fs::permissions(path(), fs::perms(0777));
  put(path() / "dump.txt", "old\n");
  fs::permissions(path() / "dump.txt", fs::perms(0444));
  const std::optional<bool> written =
      write_as_another_user([&] { return host::write_file_whole((path() / "dump.txt").native(), "new\n"); });
  if (!written) GTEST_SKIP() << "no other user to write as";
  EXPECT_FALSE(*written);
  EXPECT_EQ(folder->read("dump.txt"), "old\n");
  EXPECT_EQ(mode(path() / "dump.txt"), fs::perms(0444));
  EXPECT_THAT(folder->files(), ::testing::ElementsAre("dump.txt"));
}

// A file the writer may write, in a folder that takes no new name, is written where it is.
TEST_F(whole_write, a_writable_file_in_a_closed_folder_is_written_in_place) {
  put(path() / "dump.txt", "a longer old text\n");
  fs::permissions(path() / "dump.txt", fs::perms(0666));
  fs::permissions(path(), fs::perms(0555));
  const std::optional<bool> written =
      write_as_another_user([&] { return host::write_file_whole((path() / "dump.txt").native(), "new\n"); });
  if (!written) GTEST_SKIP() << "no other user to write as";
  EXPECT_TRUE(*written);
  EXPECT_EQ(folder->read("dump.txt"), "new\n");
  EXPECT_THAT(folder->files(), ::testing::ElementsAre("dump.txt"));
}

// Every name of a file with several shows the new text, as when the file is opened and written.
TEST_F(whole_write, each_name_of_a_file_with_several_shows_the_new_text) {
  put(path() / "dump.txt", "old\n");
  fs::create_hard_link(path() / "dump.txt", path() / "other.txt");
  EXPECT_TRUE(host::write_file_whole((path() / "dump.txt").native(), "new\n"));
  EXPECT_EQ(folder->read("dump.txt"), "new\n");
  EXPECT_EQ(folder->read("other.txt"), "new\n");
  EXPECT_EQ(fs::hard_link_count(path() / "dump.txt"), 2U);
}

// An existing file keeps its mode (and its owner, where the writer may keep it); a new one takes
// the mode an open gives, the process's mask applied.
TEST_F(whole_write, an_existing_file_keeps_its_mode_and_owner_and_a_new_one_follows_the_mask) {
  put(path() / "old.txt", "old\n");
  fs::permissions(path() / "old.txt", fs::perms(0604));
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((path() / "old.txt").c_str(), k_other_user, k_other_user), 0);
  }
  EXPECT_TRUE(host::write_file_whole((path() / "old.txt").native(), "new\n"));
  EXPECT_EQ(folder->read("old.txt"), "new\n");
  EXPECT_EQ(mode(path() / "old.txt"), fs::perms(0604));
  struct stat st {};
  ASSERT_EQ(::stat((path() / "old.txt").c_str(), &st), 0);
  if (root) {
    EXPECT_EQ(st.st_uid, k_other_user);
  }
  const mode_t before = ::umask(027);
  const bool written = host::write_file_whole((path() / "new.txt").native(), "new\n");
  ::umask(before);
  EXPECT_TRUE(written);
  EXPECT_EQ(mode(path() / "new.txt"), fs::perms(0640));
}

// A FIFO cannot be replaced whole: it takes the text, and stays a FIFO.
TEST_F(whole_write, a_fifo_takes_the_text_and_stays) {
  const fs::path fifo = path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(host::write_file_whole(fifo.native(), "new\n"));
  char text[16] = {};
  EXPECT_EQ(::read(reader, text, sizeof text), 4);
  ::close(reader);
  EXPECT_STREQ(text, "new\n");
  EXPECT_TRUE(fs::is_fifo(fifo));
}

}  // namespace
