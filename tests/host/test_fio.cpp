// Full paths: a name's bytes, whatever they are, survive the wide text and come back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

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

}  // namespace
