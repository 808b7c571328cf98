#include "core/support/collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace vg {

namespace {

// The environment names a POSIX locale ("de_DE.UTF-8@euro", "C"); ICU wants a BCP 47 tag.
std::string localeFromEnvironment() {
  const char* raw = nullptr;
  for (const char* name : {"VG_LOCALE", "LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      raw = value;
      break;
    }
  }
  std::string id = raw ? raw : "";
  id = id.substr(0, id.find_first_of(".@"));
  if (id.empty() || id == "C" || id == "POSIX") return "en-US";
  for (char& c : id) {
    if (c == '_') c = '-';
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(id, status);
  if (U_FAILURE(status) || locale.isBogus() || *locale.getLanguage() == '\0') return "en-US";
  std::string tag = locale.toLanguageTag<std::string>(status);
  if (U_FAILURE(status) || tag.empty() || tag == "und") return "en-US";
  return tag;
}

struct LocaleState {
  std::mutex mutex;
  std::string tag;
  std::atomic<unsigned> generation{0};
  bool loaded = false;
};

LocaleState& localeState() {
  static LocaleState state;
  return state;
}

std::string currentLocaleTag() {
  auto& state = localeState();
  std::lock_guard lock(state.mutex);
  if (!state.loaded) {
    state.tag = localeFromEnvironment();
    state.loaded = true;
  }
  return state.tag;
}

// One collator per option combination, per thread: ICU collators are not safe to share for
// compare() with changing attributes, and cloning once per thread keeps compare() lock-free.
struct ThreadCollators {
  unsigned generation = ~0u;
  std::array<std::unique_ptr<icu::Collator>, 8> byOptions;
};

std::unique_ptr<icu::Collator> makeCollator(const std::string& tag, const CollatorOptions& options) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !collator) {
    status = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return nullptr;
  }
  // Sensitivity as Intl.Collator names it: "variant" (tertiary), "accent" (secondary: case ignored),
  // "base" (primary: case and accents ignored), "case" (primary plus the case level).
  if (options.ignoreCase && options.ignoreAccents) {
    collator->setStrength(icu::Collator::PRIMARY);
  } else if (options.ignoreCase) {
    collator->setStrength(icu::Collator::SECONDARY);
  } else if (options.ignoreAccents) {
    collator->setStrength(icu::Collator::PRIMARY);
    collator->setAttribute(UCOL_CASE_LEVEL, UCOL_ON, status);
  } else {
    collator->setStrength(icu::Collator::TERTIARY);
  }
  collator->setAttribute(UCOL_NUMERIC_COLLATION, options.numeric ? UCOL_ON : UCOL_OFF, status);
  status = U_ZERO_ERROR;
  return collator;
}

icu::Collator* collatorFor(const CollatorOptions& options) {
  thread_local ThreadCollators cache;
  const unsigned generation = localeState().generation.load(std::memory_order_acquire);
  if (cache.generation != generation) {
    for (auto& c : cache.byOptions) c.reset();
    cache.generation = generation;
  }
  const size_t slot =
      (options.numeric ? 1 : 0) | (options.ignoreCase ? 2 : 0) | (options.ignoreAccents ? 4 : 0);
  auto& collator = cache.byOptions[slot];
  if (!collator) collator = makeCollator(currentLocaleTag(), options);
  return collator.get();
}

}  // namespace

int collate(std::string_view a, std::string_view b, const CollatorOptions& options) {
  if (a == b) return 0;
  icu::Collator* collator = collatorFor(options);
  if (!collator) return a < b ? -1 : 1;
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  if (U_FAILURE(status)) return a < b ? -1 : 1;
  return static_cast<int>(result);
}

std::string collationSortKey(std::string_view text, const CollatorOptions& options) {
  icu::Collator* collator = collatorFor(options);
  if (!collator) return std::string(text);
  const icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string key(u.length() * 4 + 16, '\0');
  for (;;) {
    const int32_t needed =
        collator->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (needed <= 0) return std::string(text);
    if (static_cast<size_t>(needed) <= key.size()) {
      key.resize(static_cast<size_t>(needed));
      return key;
    }
    key.resize(static_cast<size_t>(needed));
  }
}

const char* collationLocale() {
  thread_local std::string tag;
  tag = currentLocaleTag();
  return tag.c_str();
}

void resetCollationCache() {
  auto& state = localeState();
  std::lock_guard lock(state.mutex);
  state.loaded = false;
  state.generation.fetch_add(1, std::memory_order_release);
}

}  // namespace vg
