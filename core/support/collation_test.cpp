#include "core/support/collation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace vg {
namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class EnvGuard {
 public:
  void set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
    resetCollationCache();
  }
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    resetCollationCache();
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

int sign(int v) { return (v > 0) - (v < 0); }

TEST(Collation, OptionSetsMatchIntlCollator) {
  EnvGuard env;
  env.set("VG_LOCALE", "en-US");
  // node: new Intl.Collator('en-US', o).compare(a, b) with o = {}, {numeric:true},
  //       {sensitivity:'accent'}, {sensitivity:'base'}, {numeric:true, sensitivity:'base'},
  //       {sensitivity:'case'}
  const CollatorOptions plain{}, numeric{true, false, false}, noCase{false, true, false},
      base{false, true, true}, numericBase{true, true, true}, caseOnly{false, false, true};
  const struct {
    const char* a;
    const char* b;
    CollatorOptions options;
    int expected;
  } cases[] = {
      {"a2", "a10", plain, 1},
      {"a2", "a10", numeric, -1},
      {"Item 2", "item 10", numericBase, -1},
      {"10", "9", numeric, 1},
      {"10", "9", plain, -1},
      {"a", "A", plain, -1},
      {"a", "A", noCase, 0},
      {"a", "A", base, 0},
      {"a", "A", caseOnly, -1},
      {"\xC3\xA9", "e", plain, 1},  // é
      {"\xC3\xA9", "e", noCase, 1},
      {"\xC3\xA9", "e", base, 0},
      {"\xC3\x89", "e", base, 0},  // É
      {"\xC3\x89", "e", caseOnly, 1},
      {"r\xC3\xA9sum\xC3\xA9", "resume", numericBase, 0},
      {"\xC3\xA4", "b", plain, -1},  // ä sorts with a in English
      {"z", "\xC3\xA4", plain, 1},
      {"abc", "ABD", plain, -1},
      {"", "a", plain, -1},
      {"same", "same", plain, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(collate(c.a, c.b, c.options)), c.expected)
        << c.a << " vs " << c.b << " numeric=" << c.options.numeric << " ignoreCase=" << c.options.ignoreCase
        << " ignoreAccents=" << c.options.ignoreAccents;
  }
}

TEST(Collation, LocaleComesFromTheEnvironment) {
  EnvGuard env;
  env.set("VG_LOCALE", nullptr);
  env.set("LC_ALL", nullptr);
  env.set("LC_COLLATE", nullptr);
  const struct {
    const char* lang;
    const char* tag;
  } cases[] = {
      {"C", "en-US"},
      {"POSIX", "en-US"},
      {"C.UTF-8", "en-US"},
      {"de_DE.UTF-8", "de-DE"},
      {"sv_SE.UTF-8@euro", "sv-SE"},
      {"", "en-US"},
  };
  for (const auto& c : cases) {
    env.set("LANG", c.lang);
    EXPECT_STREQ(collationLocale(), c.tag) << c.lang;
  }
  // LC_ALL wins over LANG; VG_LOCALE wins over both.
  env.set("LANG", "de_DE.UTF-8");
  env.set("LC_ALL", "fr_FR.UTF-8");
  EXPECT_STREQ(collationLocale(), "fr-FR");
  env.set("VG_LOCALE", "sv-SE");
  EXPECT_STREQ(collationLocale(), "sv-SE");
  // node: new Intl.Collator('sv-SE').compare("ä", "z") -> 1 (after z in Swedish, before it in English)
  EXPECT_GT(collate("\xC3\xA4", "z"), 0);
  env.set("VG_LOCALE", "en-US");
  EXPECT_LT(collate("\xC3\xA4", "z"), 0);
}

TEST(Collation, EachThreadGetsWorkingCollators) {
  EnvGuard env;
  env.set("VG_LOCALE", "en-US");
  int results[4] = {};
  std::thread threads[4];
  for (int t = 0; t < 4; ++t) {
    threads[t] = std::thread([&results, t] {
      for (int i = 0; i < 1000; ++i) results[t] += collate("a2", "a10", {true, false, false}) < 0 ? 1 : 0;
    });
  }
  for (auto& th : threads) th.join();
  for (int r : results) EXPECT_EQ(r, 1000);
}

}  // namespace
}  // namespace vg
