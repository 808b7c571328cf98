// Locale-aware text comparison (Intl.Collator / localeCompare). Collators are built once per option set
// and reused; compare() allocates nothing for short texts. The locale comes from the OS (LC_ALL,
// LC_COLLATE, LANG) and VG_LOCALE pins it (tests use it).
#pragma once

#include <string>
#include <string_view>

namespace vg {

struct CollatorOptions {
  bool numeric = false;        // "a2" < "a10"
  bool ignoreCase = false;     // sensitivity "accent": case ignored
  bool ignoreAccents = false;  // with ignoreCase: sensitivity "base"; alone: sensitivity "case"
};

// Returns <0, 0, >0. Safe to call from any thread (each thread keeps its own collators).
int collate(std::string_view a, std::string_view b, const CollatorOptions& options = {});

// A byte key that orders texts as collate() does: comparing two keys byte by byte (as unsigned bytes)
// gives the same sign as comparing their texts. For sorting many texts, where each text is keyed once.
std::string collationSortKey(std::string_view text, const CollatorOptions& options = {});

// The locale in use (BCP 47 tag, e.g. "en-US"). The pointer stays valid until this thread's next call.
const char* collationLocale();

// Rereads the locale from the environment on the next compare (tests that change VG_LOCALE).
void resetCollationCache();

}  // namespace vg
