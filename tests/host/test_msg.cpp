/*
 * Checks the message layer. fill_args replaces %n!kind! placeholders by argument number and takes
 * the text after the slash as the key. post records a message together with its sub-messages that
 * are not silent. MSG_ID_REGISTRAR registers post types only while it lives. Suppression is
 * switched through host::msg, and internal errors both throw and are recorded. Every test clears
 * the recorded state first, so earlier posts and errors do not carry over.
 */
#include <gtest/gtest.h>

#include "host/runtime/msg.h"

namespace {

class messages : public ::testing::Test {
 protected:
  void SetUp() override { host::msg::clear(); }
};

TEST_F(messages, placeholders_are_filled_by_number_and_kind) {
  MSG_E m;
  // %2 takes the second argument and %1 the first, whatever order they appear in; /EHELIX_X is
  // split off as the key and leaves the text.
  m.fill_args("Attempted to route one dedicated refclk pin, %2!s!, to %1!d! IOPLLs./EHELIX_X", 3, "pin_a");
  EXPECT_EQ(m.text(), "Attempted to route one dedicated refclk pin, pin_a, to 3 IOPLLs.");
  EXPECT_EQ(m.key(), "EHELIX_X");

  MSG_E twice;
  // A placeholder used twice takes the same argument both times.
  twice.fill_args("\"%1!s!\" then \"%1!s!\" and %2!s!/EKEY", "down", "up");
  EXPECT_EQ(twice.text(), "\"down\" then \"down\" and up");
}

TEST_F(messages, post_records_message_with_subs_and_skips_silent_ones) {
  auto* parent = new MSG_E;
  parent->fill_args("parent/EKEY");
  parent->set_id(19063);
  auto* sub = new MSG_I;
  sub->fill_args("\"%1!s!\"/IKEY", "pll_a");
  sub->set_id(19064);
  parent->add_msg(sub);
  // The MSG_I_NULL sub is silent and must not show up in the recorded subs, so exactly one sub is
  // expected below.
  parent->add_msg(new MSG_I_NULL);
  parent->post();
  delete parent;

  MSG_W_NULL silent;
  silent.post();

  // Read after parent was deleted, so what post recorded cannot depend on the message object still
  // living; the silent MSG_W_NULL adds no entry.
  const auto posted = host::msg::posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id, 19063u);
  ASSERT_EQ(posted[0].subs.size(), 1u);
  EXPECT_EQ(posted[0].subs[0].text, "\"pll_a\"");
}

TEST_F(messages, registrar_and_suppression) {
  const unsigned ids[] = {19241, 19252};
  const int types[] = {2, 0};
  {
    MSG_ID_REGISTRAR registrar(ids, types, 2);
    EXPECT_EQ(host::msg::registered_post_type(19241), 2);
    EXPECT_EQ(host::msg::registered_post_type(19252), 0);
  }
  // The registrar has left scope, so its ids are unregistered again and report -1.
  EXPECT_EQ(host::msg::registered_post_type(19241), -1);
  host::msg::suppress(19241);
  EXPECT_TRUE(MSG_INDEX::get_default_index()->is_suppressed(19241));
  host::msg::suppress(19241, false);
  EXPECT_FALSE(MSG_INDEX::get_default_index()->is_suppressed(19241));
}

TEST_F(messages, internal_error_throws_and_is_recorded) {
  try {
    MSG_INTERNAL_ERROR::report("UNIMPLEMENTED", "TBX_IOSS", "db/tbx_ioss/x.cpp", 12);
    // Reached only if report returns instead of throwing.
    FAIL();
  } catch (const host::internal_error& e) {
    EXPECT_EQ(e.text, "UNIMPLEMENTED");
    EXPECT_EQ(e.module, "TBX_IOSS");
  }
  ASSERT_EQ(host::msg::internal_errors().size(), 1u);
}

}  // namespace
