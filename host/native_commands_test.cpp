#include "host/native_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "host/bridge_state.h"
#include "host/file_commands.h"
#include "host/test_support.h"

namespace vg {
namespace {

using testing::TempDir;

class NativeCommandsTest : public ::testing::Test {
 protected:
  NativeCommandsTest() {
    registerNativeCommands(
        registry, [this] { return bridge; },
        [this](std::function<void()> task) { tasks.push_back(std::move(task)); });
  }

  // Calls a command and runs the tasks it queued; answers what the command replied, its value as the
  // page reads it from the channel's JSON text.
  std::optional<MethodResult> call(const std::string& name, const Json& params) {
    std::optional<MethodResult> out;
    if (!registry.call(name, params, [&](MethodResult r) { out = std::move(r); })) return std::nullopt;
    for (auto& t : tasks) t();
    tasks.clear();
    if (out && out->ok) out->value = *parseJson(stringify(out->takeValue())).value;
    return out;
  }

  MethodRegistry registry;
  std::shared_ptr<BridgeState> bridge = std::make_shared<BridgeState>();
  std::vector<std::function<void()>> tasks;
};

TEST_F(NativeCommandsTest, RegistersTheElevenNames) {
  EXPECT_EQ(registry.names().size(), 11u);
  for (auto name : nativeCommandNames()) EXPECT_TRUE(registry.has(name)) << name;
  EXPECT_FALSE(call("Read_text_spreadsheet_file", {{"path", "x"}}).has_value());
  EXPECT_FALSE(call("no_such_command", Json::object()).has_value());
}

TEST_F(NativeCommandsTest, RefusesMissingOrMistypedArgumentsBeforeTheBodyRuns) {
  TempDir tmp;
  const std::string target = (tmp / "never.csv").string();
  struct Case {
    const char* command;
    Json params;
    const char* error;
  };
  const Case cases[] = {
      {"read_text_spreadsheet_file", Json::object(),
       "invalid args `path` for command `read_text_spreadsheet_file`: command read_text_spreadsheet_file "
       "missing "
       "required key path"},
      {"read_text_spreadsheet_file",
       {{"path", 5}},
       "invalid args `path` for command `read_text_spreadsheet_file`: invalid type: integer `5`, expected a "
       "string"},
      {"write_text_spreadsheet_file",
       {{"path", target}},
       "invalid args `contents` for command `write_text_spreadsheet_file`: command "
       "write_text_spreadsheet_file "
       "missing required key contents"},
      // Arguments are taken in table order: a bad path is reported before a missing contents.
      {"write_text_spreadsheet_file",
       {{"path", nullptr}},
       "invalid args `path` for command `write_text_spreadsheet_file`: invalid type: null, expected a "
       "string"},
      {"write_binary_spreadsheet_file",
       {{"path", target}, {"bytes", {1, 256}}},
       "invalid args `bytes` for command `write_binary_spreadsheet_file`: invalid value: integer `256`, "
       "expected u8"},
      {"write_binary_spreadsheet_file",
       {{"path", target}, {"bytes", {-1}}},
       "invalid args `bytes` for command `write_binary_spreadsheet_file`: invalid value: integer `-1`, "
       "expected u8"},
      {"write_binary_spreadsheet_file",
       {{"path", target}, {"bytes", "abc"}},
       "invalid args `bytes` for command `write_binary_spreadsheet_file`: invalid type: string \"abc\", "
       "expected a "
       "sequence"},
      {"read_confined_spreadsheet_file",
       {{"path", "a.vgw"}},
       "invalid args `root` for command `read_confined_spreadsheet_file`: command "
       "read_confined_spreadsheet_file "
       "missing required key root"},
      {"fetch_public_text",
       {{"url", true}},
       "invalid args `url` for command `fetch_public_text`: invalid type: boolean `true`, expected a string"},
      {"api_respond",
       {{"id", -1}, {"response", 1}},
       "invalid args `id` for command `api_respond`: invalid value: integer `-1`, expected u64"},
      {"api_respond",
       {{"id", 3.5}, {"response", 1}},
       "invalid args `id` for command `api_respond`: invalid type: floating point `3.5`, expected u64"},
      {"api_respond",
       {{"id", 3}},
       "invalid args `response` for command `api_respond`: command api_respond missing required key "
       "response"},
      {"read_text_spreadsheet_file", nullptr,
       "invalid args `path` for command `read_text_spreadsheet_file`: command read_text_spreadsheet_file "
       "missing "
       "required key path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto r = call(c.command, c.params);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->error, c.error);
  }
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(NativeCommandsTest, BytesRoundTripEveryValue) {
  TempDir tmp;
  Json bytes = Json::array();
  for (int i = 0; i < 256; ++i) bytes.push_back(i);
  const std::string path = (tmp / "deep/er/data.bin").string();

  auto written = call("write_binary_spreadsheet_file", {{"path", path}, {"bytes", bytes}});
  ASSERT_TRUE(written && written->ok) << written->error;
  EXPECT_TRUE(written->value.is_null());
  auto read = call("read_binary_spreadsheet_file", {{"path", path}});
  ASSERT_TRUE(read && read->ok);
  EXPECT_EQ(read->value, bytes);

  // The same bytes are not text.
  auto text = call("read_text_spreadsheet_file", {{"path", path}});
  ASSERT_TRUE(text);
  EXPECT_EQ(text->error, "stream did not contain valid UTF-8");
}

TEST_F(NativeCommandsTest, TextWriteReplacesWholeContentAndLeavesNoTemporaryFile) {
  TempDir tmp;
  const std::string path = (tmp / "new/folder/book.csv").string();
  ASSERT_TRUE(call("write_text_spreadsheet_file", {{"path", path}, {"contents", "a,b\n1,2\n"}})->ok);
  ASSERT_TRUE(call("write_text_spreadsheet_file", {{"path", path}, {"contents", "é"}})->ok);
  auto read = call("read_text_spreadsheet_file", {{"path", path}});
  ASSERT_TRUE(read && read->ok);
  EXPECT_EQ(read->value, "é");
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp / "new/folder")) ++files;
  EXPECT_EQ(files, 1u);

  // Writing through a link replaces the linked file's content and keeps the link.
  std::filesystem::create_symlink(tmp / "new/folder/book.csv", tmp / "link.csv");
  ASSERT_TRUE(
      call("write_text_spreadsheet_file", {{"path", (tmp / "link.csv").string()}, {"contents", "via"}})->ok);
  EXPECT_TRUE(std::filesystem::is_symlink(tmp / "link.csv"));
  EXPECT_EQ(testing::readFile(tmp / "new/folder/book.csv"), "via");

  auto missing = call("read_text_spreadsheet_file", {{"path", (tmp / "nope.csv").string()}});
  EXPECT_EQ(missing->error, "No such file or directory (os error 2)");
  auto intoFolder =
      call("write_text_spreadsheet_file", {{"path", (tmp / "new").string()}, {"contents", "x"}});
  EXPECT_FALSE(intoFolder->ok);
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "new"));
}

// Only regular files are read: anything that could block or never end is refused before a byte is read,
// links are judged by what they point to, and sizes over the limits are refused from the file's size.
TEST_F(NativeCommandsTest, ReadsTakeOnlyRegularFilesWithinTheirLimits) {
  TempDir tmp;
  testing::writeFile(tmp / "plain.csv", "a,b");
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);  // no writer: a blocking read would never end
  std::filesystem::create_directories(tmp / "folder");
  // Sparse files: over the limits without taking the disk space.
  auto sparse = [&](const char* name, uint64_t size) {
    testing::writeFile(tmp / name, "");
    std::filesystem::resize_file(tmp / name, size);
  };
  sparse("huge.csv", kMaxTextReadBytes + 1);
  sparse("huge.bin", kMaxBinaryReadBytes + 1);
  sparse("limit.bin", kMaxBinaryReadBytes);
  for (const char* target : {"plain.csv", "pipe", "folder", "huge.csv", "huge.bin"}) {
    std::filesystem::create_symlink(tmp / target, tmp / (std::string("to-") + target));
  }
  std::filesystem::create_symlink("/dev/zero", tmp / "to-zero");

  struct Case {
    const char* path;  // inside the folder, or absolute
    const char* textAnswer;
    const char* binaryAnswer;
  };
  const char* notRegular = "not a regular file";
  const Case cases[] = {
      {"plain.csv", "a,b", "[97,44,98]"},
      {"to-plain.csv", "a,b", "[97,44,98]"},
      {"pipe", notRegular, notRegular},
      {"to-pipe", notRegular, notRegular},
      {"folder", notRegular, notRegular},
      {"to-folder", notRegular, notRegular},
      {"/dev/zero", notRegular, notRegular},
      {"/dev/null", notRegular, notRegular},
      {"to-zero", notRegular, notRegular},
      {"huge.csv", "file too large", "file too large"},
      {"to-huge.csv", "file too large", "file too large"},
      {"huge.bin", nullptr, "file too large"},  // within the text limit; not UTF-8-checked here
      {"to-huge.bin", nullptr, "file too large"},
      {"missing", "No such file or directory (os error 2)", "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    const std::string path = c.path[0] == '/' ? std::string(c.path) : (tmp / c.path).string();
    SCOPED_TRACE(path);
    if (c.textAnswer) {
      auto text = call("read_text_spreadsheet_file", {{"path", path}});
      ASSERT_TRUE(text);
      EXPECT_EQ(text->ok ? text->value.get<std::string>() : text->error, c.textAnswer);
    }
    auto bytes = call("read_binary_spreadsheet_file", {{"path", path}});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->ok ? stringify(bytes->value) : bytes->error, c.binaryAnswer);
  }

  // A byte file of exactly the limit is read whole, as bytes rather than a JSON value per byte.
  std::optional<MethodResult> atLimit;
  registry.call("read_binary_spreadsheet_file", {{"path", (tmp / "limit.bin").string()}},
                [&](MethodResult r) { atLimit = std::move(r); });
  tasks.front()();
  tasks.clear();
  ASSERT_TRUE(atLimit && atLimit->ok) << atLimit->error;
  ASSERT_TRUE(atLimit->value.is_binary());
  EXPECT_EQ(atLimit->value.get_binary().size(), kMaxBinaryReadBytes);
}

// The file commands wait on the disk, so they run on the worker pool: the calling (core) thread gets
// its answer only through the task, and is free meanwhile.
TEST_F(NativeCommandsTest, FileCommandsAnswerFromTheWorkerPool) {
  TempDir tmp;
  const std::string path = (tmp / "f.csv").string();
  testing::writeFile(path, "x");
  const std::pair<const char*, Json> calls[] = {
      {"read_text_spreadsheet_file", Json{{"path", path}}},
      {"read_binary_spreadsheet_file", Json{{"path", path}}},
      {"write_text_spreadsheet_file", Json{{"path", path}, {"contents", "y"}}},
      {"write_binary_spreadsheet_file", Json{{"path", path}, {"bytes", Json::array({65})}}},
      {"read_confined_spreadsheet_file", Json{{"root", tmp.path().string()}, {"path", "f.csv"}}},
  };
  for (const auto& [name, params] : calls) {
    SCOPED_TRACE(name);
    std::optional<MethodResult> out;
    registry.call(name, params, [&](MethodResult r) { out = std::move(r); });
    EXPECT_FALSE(out) << "answered on the calling thread";
    ASSERT_EQ(tasks.size(), 1u);
    // Another command answers while the file command waits.
    std::optional<MethodResult> token;
    registry.call("get_api_token", Json::object(), [&](MethodResult r) { token = std::move(r); });
    ASSERT_TRUE(token && token->ok);
    EXPECT_FALSE(out);
    tasks.front()();
    tasks.clear();
    EXPECT_TRUE(out);
  }
}

// Text comes back as the JSON string of the file's text, however the read splits its UTF-8 sequences;
// a sequence cut off at the end of the file is not UTF-8.
TEST_F(NativeCommandsTest, TextReadKeepsSequencesAcrossReadPieces) {
  TempDir tmp;
  std::string text;
  while (text.size() < (3u << 16)) text += "a\"é€😀\n\t\x01";
  testing::writeFile(tmp / "long.txt", text);
  auto read = call("read_text_spreadsheet_file", {{"path", (tmp / "long.txt").string()}});
  ASSERT_TRUE(read && read->ok) << read->error;
  EXPECT_EQ(read->value.get<std::string>(), text);

  for (std::string cut : {std::string("ok\xe2\x82"), std::string("ok\xf0\x9f\x98"), std::string("\xc3")}) {
    testing::writeFile(tmp / "cut.txt", std::string(65535, 'a') + cut);
    auto bad = call("read_text_spreadsheet_file", {{"path", (tmp / "cut.txt").string()}});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->error, "stream did not contain valid UTF-8");
  }
}

TEST_F(NativeCommandsTest, ApiRespondHandsTheReplyToThePendingCall) {
  std::optional<Json> received;
  const uint64_t id = bridge->takeId();
  ASSERT_FALSE(bridge->registerPending(id, [&](BridgeState::Reply v) {
    if (auto* record = std::get_if<Json>(&v)) received = std::move(*record);
  }));

  auto unknown = call("api_respond", {{"id", id + 100}, {"response", 1}});
  ASSERT_TRUE(unknown && unknown->ok);
  EXPECT_FALSE(received);

  auto r = call("api_respond", {{"id", id}, {"response", {{"id", id}, {"result", nullptr}}}});
  ASSERT_TRUE(r && r->ok);
  EXPECT_TRUE(r->value.is_null());
  ASSERT_TRUE(received);
  EXPECT_EQ((*received)["id"], id);
  EXPECT_EQ(bridge->pendingCount(), 0u);

  bridge.reset();
  auto unmanaged = call("api_respond", {{"id", 0}, {"response", 1}});
  EXPECT_FALSE(unmanaged->ok);
  EXPECT_NE(unmanaged->error.find("bridge"), std::string::npos);
}

TEST_F(NativeCommandsTest, TokenIsStableHexAndTaskCommandsAnswerOffTheCallingThread) {
  auto token = call("get_api_token", Json::object());
  ASSERT_TRUE(token && token->ok);
  const std::string text = token->value.get<std::string>();
  EXPECT_EQ(text.size(), 64u);
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(call("get_api_token", Json::object())->value, token->value);

  for (const char* name : {"check_for_updates", "install_update"}) {
    std::optional<MethodResult> out;
    registry.call(name, Json::object(), [&](MethodResult r) { out = std::move(r); });
    EXPECT_FALSE(out) << name << " answered before its task ran";
    ASSERT_EQ(tasks.size(), 1u);
    tasks.front()();
    tasks.clear();
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->ok);
  }
}

}  // namespace
}  // namespace vg
