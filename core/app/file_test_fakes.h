// Files in memory and scripted file dialogs, for tests of the file flows and of the imports built on them.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/app/dialog_service.h"
#include "core/app/file_service.h"

namespace vg::testing {

class MemoryFiles final : public FileService {
 public:
  FileText readText(const std::string& path) override {
    if (tooLarge.count(path)) return {std::nullopt, "file too large", true};
    auto it = texts.find(path);
    if (it == texts.end()) return {std::nullopt, "No such file or directory (os error 2)"};
    return {it->second, {}};
  }
  std::string writeText(const std::string& path, std::string_view text) override {
    if (path.starts_with("/readonly/")) return "Permission denied (os error 13)";
    texts[path] = std::string(text);
    return {};
  }
  FileBytes readBytes(const std::string& path, uint64_t maxBytes) override {
    if (tooLarge.count(path)) return {std::nullopt, "file too large", true};
    auto it = texts.find(path);
    if (it == texts.end()) return {std::nullopt, "No such file or directory (os error 2)"};
    if (it->second.size() > maxBytes) return {std::nullopt, "file too large", true};
    return {it->second, {}};
  }
  std::map<std::string, std::string> texts;  // any bytes
  std::set<std::string> tooLarge;  // paths refused as over the size limit
};

// Answers each dialog with the next scripted path (none: cancelled) and remembers what it was asked.
class ScriptedDialogs final : public DialogService {
 public:
  void showOpen(const std::vector<FileFilter>& filters, Chosen chosen) override {
    asked.push_back({"open", ""});
    chosen(next());
  }
  void showSave(const std::vector<FileFilter>& filters, const std::string& defaultName,
                Chosen chosen) override {
    asked.push_back({"save", defaultName});
    chosen(next());
  }
  void showMessage(const std::string& title, const std::string& text, const std::string& kind,
                   std::function<void()> closed) override {
    asked.push_back({"message", kind + " " + title + ": " + text});
    closed();
  }
  std::optional<std::string> next() {
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
  std::deque<std::optional<std::string>> answers;
  std::vector<std::pair<std::string, std::string>> asked;
};

}  // namespace vg::testing
