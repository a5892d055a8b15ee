// The host's small containers as compiled into bankcfg: their checks report "TBX_IOSS".
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/runtime/ksym.h"
#include "host/runtime/ktl.h"
#include "support/host_fixture.h"

namespace {

using test::expect_internal_error;

class ktl : public test::host_test {};

// ---- KTL_INT_SET_T --------------------------------------------------------------------
struct int_set_case {
  const char* name;
  std::vector<unsigned> inserted;
  std::vector<unsigned> expected;
};
void PrintTo(const int_set_case& c, std::ostream* os) { *os << c.name; }

// With 64 ids per chunk, as the case names imply, the first case puts 3, 64 and 130 in chunks 0, 1
// and 2. The insertion order is not ascending, yet iteration must be.
const int_set_case k_int_set_cases[] = {
    {"spread_over_three_chunks", {130, 3, 64}, {3, 64, 130}},
    {"empty", {}, {}},
    {"across_a_chunk_boundary", {64, 63}, {63, 64}},
    {"first_and_last_bit_of_a_chunk", {127, 64, 0}, {0, 64, 127}},
    {"far_apart_chunks", {1u << 20, 5}, {5, 1u << 20}},
};

class int_set : public ktl, public ::testing::WithParamInterface<int_set_case> {};

TEST_P(int_set, iterates_ascending) {
  KTL_INT_SET_T<unsigned> set;
  for (unsigned id : GetParam().inserted) set.insert(id);
  std::vector<unsigned> seen;
  for (auto it = set.begin(); it != set.end(); ++it) seen.push_back(*it);
  EXPECT_EQ(seen, GetParam().expected);
  EXPECT_EQ(set.size(), GetParam().expected.size());
  // begin equals end exactly when the set is empty, so the loop above runs zero times for the
  // empty case.
  EXPECT_EQ(set.begin() == set.end(), GetParam().expected.empty());
}

INSTANTIATE_TEST_SUITE_P(all, int_set, ::testing::ValuesIn(k_int_set_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// insert returns false for an id already present, and erase returns false for an id that is
// absent. After every id is erased, begin and end compare equal again.
TEST_F(ktl, int_set_erase_and_contains) {
  KTL_INT_SET_T<unsigned> set{3, 64, 130};
  EXPECT_FALSE(set.insert(64));
  EXPECT_TRUE(set.erase(64));
  EXPECT_FALSE(set.erase(64));
  EXPECT_FALSE(set.contains(64));
  EXPECT_TRUE(set.contains(130));
  EXPECT_EQ(std::vector<unsigned>(set.begin(), set.end()), (std::vector<unsigned>{3, 130}));
  set.erase(3);
  set.erase(130);
  EXPECT_TRUE(set.empty());
  EXPECT_TRUE(set.begin() == set.end());
}

TEST_F(ktl, int_set_iterators_differ_by_bit) {
  KTL_INT_SET_T<unsigned> set{1, 2};
  auto a = set.begin();
  auto b = set.begin();
  ++b;
  // 1 and 2 share a chunk, so the comparison must look at the bit as well as the node.
  EXPECT_FALSE(a == b);  // same chunk node, other bit
  EXPECT_EQ(*b, 2u);
}

// ---- KTL_BOOL_VECTOR ------------------------------------------------------------------
struct bits_case {
  const char* name;
  const char* text;
  std::uint32_t word0;       // expected low word when assigned
  const char* error;         // expected internal error, or null
};
void PrintTo(const bits_case& c, std::ostream* os) { *os << c.name; }

// The text is read from its last character up: "0011" gives 0x3. The 36-character case sets bits
// 35 and 0, so its low word is just 0x1.
const bits_case k_bits_cases[] = {
    {"last_character_is_bit_0", "0011", 0x3u, nullptr},
    {"empty_text", "", 0u, nullptr},
    {"one_high_bit", "1000", 0x8u, nullptr},
    {"beyond_one_word", "100000000000000000000000000000000001", 0x1u, nullptr},
    {"invalid_character", "01x", 0, "Invalid character seen in KTL_BOOL_VECTOR::operator ="},
    {"null_text", nullptr, 0, "bit_str != 0"},
};

class bool_vector_text : public ktl, public ::testing::WithParamInterface<bits_case> {};

TEST_P(bool_vector_text, assignment) {
  const bits_case& c = GetParam();
  KTL_BOOL_VECTOR v;
  // Starting from six ones means a failed assignment must leave them unchanged, and a successful
  // one must clear them: "1000" gives a low word of 0x8, not 0x3F.
  v = "111111";
  if (c.error) {
    const auto e = expect_internal_error([&] { v = c.text; });
    EXPECT_EQ(e.text, c.error);
    EXPECT_EQ(e.module, "TBX_IOSS");
    EXPECT_EQ(v.to_string(), "111111");  // checked before anything changes
    return;
  }
  v = c.text;
  const std::size_t n = std::strlen(c.text);
  ASSERT_EQ(v.size(), n);
  EXPECT_EQ(v.to_string(), c.text);
  if (n > 0) {
    EXPECT_EQ(v.words()[0], c.word0);  // old bits are gone
  }
}

INSTANTIATE_TEST_SUITE_P(all, bool_vector_text, ::testing::ValuesIn(k_bits_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ktl, bool_vector_ctor_is_zero_with_whole_words) {
  // 33 bits need two 32-bit words, every bit starts at zero, and a size of 0 allocates no words.
  KTL_BOOL_VECTOR v(33);
  EXPECT_EQ(v.size(), 33u);
  EXPECT_EQ(v.word_capacity(), 2u);
  EXPECT_EQ(v.to_string(), std::string(33, '0'));
  EXPECT_EQ(KTL_BOOL_VECTOR(0).word_capacity(), 0u);
}

struct growth_case {
  std::size_t start_size;
  std::size_t expected_words;
};
void PrintTo(const growth_case& c, std::ostream* os) { *os << "from_" << c.start_size << "_bits"; }

class bool_vector_growth : public ktl, public ::testing::WithParamInterface<growth_case> {};

TEST_P(bool_vector_growth, push_back) {
  const auto [start, words] = GetParam();
  // Setting the last old bit checks that it survives growth. For a full 96 bits, 1.5 times 96 is
  // 144 bits, which is 4.5 words, rounded up to 5. A full 64 gives 96 bits, which is 3 words. 33
  // bits already have room in 2 words.
  KTL_BOOL_VECTOR v(start);
  if (start > 0) v.set(start - 1);
  v.push_back(true);
  EXPECT_EQ(v.size(), start + 1);
  EXPECT_EQ(v.word_capacity(), words);
  EXPECT_TRUE(v[start]);
  if (start > 0) {
    EXPECT_TRUE(v[start - 1]);
  }
}

// Full vectors grow to 1.5x their bits in whole words; others use the room they have.
INSTANTIATE_TEST_SUITE_P(all, bool_vector_growth,
                         ::testing::Values(growth_case{0, 1}, growth_case{32, 2},
                                           growth_case{64, 3}, growth_case{96, 5},
                                           growth_case{33, 2}, growth_case{5, 1}),
                         ::testing::PrintToStringParamName());

TEST_F(ktl, set_low_bits_changes_only_the_low_32_bits) {
  KTL_BOOL_VECTOR v(40);
  for (std::size_t i = 32; i < 40; ++i) v.set(i);
  v.set(3);
  // 0xA5A5A5A4 has bit 3 clear, so the earlier set(3) is undone: the low 32 bits are replaced, not
  // combined. Bits 32 to 39 keep their ones.
  v.set_low_bits(0xA5A5A5A4u);
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(v[i], ((0xA5A5A5A4u >> i) & 1u) != 0) << i;
  for (std::size_t i = 32; i < 40; ++i) EXPECT_TRUE(v[i]) << i;

  KTL_BOOL_VECTOR small(4);
  // A 4-bit vector takes only its 4 bits from the word, and its size does not change.
  small.set_low_bits(0xFFFFFFFFu);
  EXPECT_EQ(small.size(), 4u);
  EXPECT_EQ(small.to_string(), "1111");
}

TEST_F(ktl, set_low_bits_on_an_empty_vector_is_an_internal_error) {
  KTL_BOOL_VECTOR v;
  // On an empty vector the start index 0 is not below the size 0, so the check fails before
  // anything is written.
  const auto e = expect_internal_error([&] { v.set_low_bits(1); });
  EXPECT_EQ(e.text, "start_idx < size()");
  EXPECT_EQ(e.module, "TBX_IOSS");
}

TEST_F(ktl, bool_vector_bit_past_the_size_is_an_internal_error) {
  KTL_BOOL_VECTOR v(4);
  EXPECT_EQ(expect_internal_error([&] { (void)v[4]; }).text, "idx < size()");
}

// ---- KTL_TINY_VECTOR ------------------------------------------------------------------
KSYM sym(const char* name) { return KSYM::use(ksym_ns::PARAMETER_VALUE, name); }

TEST_F(ktl, tiny_vector_reserve_zero_doubles) {
  KTL_TINY_VECTOR<KSYM> v;
  const std::size_t expected[] = {1, 2, 4, 8};
  for (std::size_t capacity : expected) {
    // From capacity 0, each reserve(0) doubles the capacity, with 1 taking the place of double
    // zero: 1, 2, 4, 8.
    v.reserve(0);
    EXPECT_EQ(v.capacity(), capacity);
  }
}

TEST_F(ktl, tiny_vector_reserve_not_above_capacity_is_an_internal_error) {
  KTL_TINY_VECTOR<KSYM> v;
  v.reserve(4);
  for (std::size_t n : {4u, 3u}) {
    // A request that does not exceed the current capacity is an internal error, and the capacity
    // stays at 4.
    const auto e = expect_internal_error([&] { v.reserve(n); });
    EXPECT_EQ(e.text, "n > saved_capacity");
    EXPECT_EQ(e.module, "TBX_IOSS");
  }
  EXPECT_EQ(v.capacity(), 4u);
}

TEST_F(ktl, tiny_vector_append_keeps_order_and_reserves_exactly) {
  const KSYM a = sym("A"), b = sym("B"), c = sym("C"), d = sym("D");
  KTL_TINY_VECTOR<KSYM> v;
  // One element fits in place. The append then moves to the heap with capacity exactly 3, the new
  // size, and the next append grows it to exactly 4. clear keeps the capacity, while deallocate
  // drops it to 0, and appending afterwards still works.
  v.push_back(a);  // in place
  EXPECT_EQ(v.capacity(), 1u);
  const KSYM more[] = {b, c};
  v.append(std::begin(more), std::end(more));  // moves to the heap
  EXPECT_EQ(v.capacity(), 3u);
  v.append(&d, &d + 1);
  EXPECT_EQ(v.capacity(), 4u);
  EXPECT_EQ(std::vector<KSYM>(v.begin(), v.end()), (std::vector<KSYM>{a, b, c, d}));

  v.clear();
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.capacity(), 4u);
  v.deallocate();
  EXPECT_EQ(v.capacity(), 0u);
  v.append(std::begin(more), std::end(more));
  EXPECT_EQ(std::vector<KSYM>(v.begin(), v.end()), (std::vector<KSYM>{b, c}));
}

TEST_F(ktl, tiny_vector_copies_are_deep) {
  KTL_TINY_VECTOR<KSYM> v{sym("A"), sym("B")};
  // Changing the original after the copy leaves the copy's element alone. Moving out leaves the
  // source with capacity 0.
  KTL_TINY_VECTOR<KSYM> copy = v;
  v[0] = sym("C");
  EXPECT_EQ(copy[0], sym("A"));
  KTL_TINY_VECTOR<KSYM> moved = std::move(copy);
  EXPECT_EQ(moved.size(), 2u);
  EXPECT_EQ(copy.capacity(), 0u);  // NOLINT(bugprone-use-after-move): moved-from is empty
}

// ---- maybe_owned_ptr, stl_tolower --------------------------------------------------------
struct view {
  virtual ~view() = default;
};
struct counted_view : view {
  explicit counted_view(int& deleted) : m_deleted(deleted) {}
  ~counted_view() override { ++m_deleted; }
  int& m_deleted;
};

TEST_F(ktl, maybe_owned_ptr_deletes_only_what_it_owns) {
  int deleted = 0;
  counted_view borrowed(deleted);
  maybe_owned_ptr<view> owned(new counted_view(deleted), true);
  maybe_owned_ptr<view> not_owned(&borrowed, false);
  // reset deletes only the owned object, yet both pointers read null afterwards. The scoped
  // pointer deletes its owned object when it is destroyed, which raises the count to 2.
  owned.reset();
  not_owned.reset();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(owned.get(), nullptr);
  EXPECT_EQ(not_owned.get(), nullptr);
  { maybe_owned_ptr<view> scoped(new counted_view(deleted), true); }
  EXPECT_EQ(deleted, 2);
}

// Only letters change: digits, the underscore and the hyphen pass through unchanged.
TEST_F(ktl, stl_tolower_lowers_ascii) { EXPECT_EQ(stl_tolower("IO_Bank_3A-x"), "io_bank_3a-x"); }

}  // namespace
