/*
 * Checks how the text fields of an account form become a request, and how bad input is reported.
 * account_fields fills the form from a stored account, account_problem names the first thing wrong
 * with it, account_body builds the full request, and account_patch builds one that holds just the
 * differences. The last two can fail by themselves, because a port may pass account_problem and
 * still be out of range. Cases start from a valid IMAP form or from the stored account and change
 * a few fields.
 */
#include "src/text/account_form.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace zarno::text {
namespace {

AccountFields imap_form() {
  return {.name = "Work",
          .email = "ann@example.org",
          .password = "secret",
          .host = "imap.example.org",
          .port = "993"};
}

// Holds no password, session URL or display name, so a patch against it shows each of those as
// soon as the form fills it in.
const AccountResponse kStored = {
    .name = "Work",
    .provider = "imap",
    .email = "ann@example.org",
    .host = "imap.example.org",
    .port = 993,
    .smtp_host = "smtp.example.org",
    .smtp_port = 587,
};

TEST(AccountFields, FillTheFormFromTheStoredAccount) {
  EXPECT_EQ(account_fields(std::nullopt), AccountFields{});
  EXPECT_EQ(account_fields(kStored), (AccountFields{.name = "Work",
                                                    .email = "ann@example.org",
                                                    .host = "imap.example.org",
                                                    .port = "993",
                                                    .smtp_host = "smtp.example.org",
                                                    .smtp_port = "587"}));
  auto jmap = kStored;
  jmap.provider = "jmap";
  jmap.session_url = "https://jmap.example.org/session";
  // 65535 is the largest 16-bit port, and it must come out as typed digits, not as a negative
  // number.
  jmap.port = 65535;
  EXPECT_TRUE(account_fields(jmap).jmap);
  EXPECT_EQ(account_fields(jmap).port, "65535");
  // The provider is compared with its case: "JMAP" does not switch the form to JMAP.
  jmap.provider = "JMAP";
  EXPECT_FALSE(account_fields(jmap).jmap);
}

TEST(AccountProblem, GivesTheFirstProblem) {
  // Each case changes its own fresh copy of the valid form, so no change leaks into the next case.
  const auto with = [](auto change) {
    auto form = imap_form();
    change(form);
    return form;
  };
  struct Case {
    AccountFields form;
    bool is_new;
    std::optional<std::string> problem;
  };
  // Order matters here: the form with a blank label lacks everything else too, yet the label is
  // what gets reported. Label, email and host count as missing when they hold blanks alone, while
  // a password of two blanks is accepted. An empty password is a problem for a new account and
  // fine for an existing one. Ports 70000 and -1 pass, since this check asks for whole numbers and
  // leaves the range to account_body.
  const Case cases[] = {
      {imap_form(), true, std::nullopt},
      {AccountFields{.name = "  "}, true, "A label is required."},
      {with([](auto& f) { f.email = "\t"; }), true, "An email address is required."},
      {with([](auto& f) { f.password = ""; }), true, "A password is required."},
      {with([](auto& f) { f.password = ""; }), false, std::nullopt},
      {with([](auto& f) { f.password = "  "; }), true, std::nullopt},
      {with([](auto& f) { f.host = " "; }), true, "IMAP needs a host and a port."},
      {with([](auto& f) { f.port = ""; }), true, "IMAP needs a host and a port."},
      {with([](auto& f) { f.port = "99.5"; }), true, "Ports must be whole numbers."},
      {with([](auto& f) { f.smtp_port = "abc"; }), true, "Ports must be whole numbers."},
      {with([](auto& f) { f.port = "70000"; }), true, std::nullopt},
      {with([](auto& f) { f.port = "-1"; }), true, std::nullopt},
      {with([](auto& f) { f.jmap = true; }), true, "JMAP needs a session URL."},
      {with([](auto& f) {
         f.jmap = true;
         f.host = f.port = "";
         f.session_url = "https://jmap.example.org";
       }),
       true, std::nullopt},
      {with([](auto& f) {
         // A port that is filled in must still be a number under JMAP, though JMAP lets it be
         // empty.
         f.jmap = true;
         f.session_url = "https://jmap.example.org";
         f.port = "abc";
       }),
       true, "Ports must be whole numbers."},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(account_problem(cases[i].form, cases[i].is_new), cases[i].problem) << "case " << i;
  }
}

TEST(AccountPort, ReadsWholeNumbersAsTyped) {
  // The value counts, not the spelling: 9.93e2 is 9.93 times 100, which is the whole number 993.
  for (const std::string port : {"993", "+993", "993.0", "993.", "9.93e2", " 993 ", "993e0"}) {
    auto form = imap_form();
    form.port = port;
    EXPECT_EQ(account_problem(form, true), std::nullopt) << port;
    EXPECT_EQ(must(account_body(form)).port, 993) << port;
  }
  // 0x3e1 is 993 in hexadecimal and is refused all the same, as are the words for infinity and
  // not-a-number. 1e999 is too large for a double.
  for (const std::string port : {"99.5", "abc", "0x3e1", "inf", "nan", "+-993", "9 93", "1e999"}) {
    auto form = imap_form();
    form.port = port;
    EXPECT_EQ(account_problem(form, true), "Ports must be whole numbers.") << port;
    EXPECT_EQ(must_fail(account_body(form)).text(), "Ports must be whole numbers.") << port;
  }
  // These are whole numbers outside 0 to 65535, so the refusal comes while the request is built,
  // for a new account and for a patch alike.
  for (const std::string port : {"70000", "-1", "65536"}) {
    auto form = imap_form();
    form.smtp_port = port;
    EXPECT_EQ(must_fail(account_body(form)).text(), "Ports must be whole numbers.") << port;
    EXPECT_EQ(must_fail(account_patch(kStored, form)).text(), "Ports must be whole numbers.");
  }
  auto form = imap_form();
  form.port = "-0";
  form.smtp_port = "65535";
  EXPECT_EQ(must(account_body(form)).port, 0);
  EXPECT_EQ(must(account_body(form)).smtp_port, 65535);
}

TEST(AccountBody, TrimsTextsAndLeavesBlanksOut) {
  // The password keeps its outer blanks, since they may be part of it. The blank SMTP host is
  // written as null instead of an empty text, like the fields that were never set.
  AccountFields form = {.name = " Work ",
                        .email = " ann@example.org",
                        .password = " pass ",
                        .host = " imap.example.org ",
                        .port = "993",
                        .smtp_host = "  ",
                        .display_name = " Ann "};
  EXPECT_EQ(json::write(must(account_body(form))),
            R"({"name":"Work","provider":"imap","email":"ann@example.org","password":" pass ",)"
            R"("host":"imap.example.org","port":993,"smtp_host":null,"smtp_port":null,)"
            R"("session_url":null,"display_name":"Ann"})");
  // The body is built although the session URL is blank, which account_problem reports; a caller
  // has to ask account_problem first.
  form.jmap = true;
  EXPECT_EQ(must(account_body(form)).provider, "jmap");
}

TEST(AccountPatch, SendsOnlyWhatChanged) {
  // The form starts out equal to the stored account, so whatever the patch holds comes from the
  // change alone.
  const auto patch_of = [](auto change) {
    auto form = account_fields(kStored);
    change(form);
    return json::write(must(account_patch(kStored, form)));
  };
  EXPECT_EQ(patch_of([](auto&) {}), "{}");
  EXPECT_EQ(patch_of([](auto& f) { f.password = " new "; }), R"({"password":" new "})");
  // An emptied field is sent as null, which differs from leaving the key out: a missing key means
  // unchanged.
  EXPECT_EQ(patch_of([](auto& f) { f.smtp_host = ""; }), R"({"smtp_host":null})");
  EXPECT_EQ(patch_of([](auto& f) { f.smtp_host = " smtp.example.org "; }), "{}");
  EXPECT_EQ(patch_of([](auto& f) { f.display_name = "Ann"; }), R"({"display_name":"Ann"})");
  // Ports are compared as numbers, so 993.0 equals the stored 993 and nothing is sent.
  EXPECT_EQ(patch_of([](auto& f) { f.port = "993.0"; }), "{}");
  EXPECT_EQ(patch_of([](auto& f) {
              f.port = "143";
              f.smtp_port = " ";
            }),
            R"({"port":143,"smtp_port":null})");
  EXPECT_EQ(patch_of([](auto& f) {
              f.name = " Home ";
              f.jmap = true;
              f.email = "ann@home.example";
              f.session_url = "https://jmap.example";
            }),
            R"({"name":"Home","provider":"jmap","email":"ann@home.example",)"
            R"("session_url":"https://jmap.example"})");
}

}  // namespace
}  // namespace zarno::text
