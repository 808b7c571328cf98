/*
 * Runs the confined read, the atomic write and the piecewise text read against real files in
 * temporary folders. The confined tests share a fixture tree whose entries each pass or fail a
 * particular check, while the others build their own files. Expected errors are compared word for
 * word where the order of checks matters, so rewording a message or moving a check breaks them.
 * The piecewise read is not given fixed expectations but is held to whatever the whole-text read
 * answers.
 */
#include "host/file_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "host/test_support.h"

namespace vg {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// GoogleTest constructs a new fixture object for each test, so files one test adds under tmp do
// not reach another.
class ConfinedReadTest : public ::testing::Test {
 protected:
  ConfinedReadTest() {
    writeFile(tmp / "r/book.vgw", "{\"inside\":true}");
    writeFile(tmp / "r/sub/A.VGW", "capital");
    writeFile(tmp / "r/a.vgw.bak", "x");
    writeFile(tmp / "r/noext", "x");
    writeFile(tmp / "r/a.vgwx", "x");
    // 0xC3 opens a two-byte UTF-8 sequence, but "(" is no continuation byte, so the text is
    // invalid in the middle rather than cut short.
    writeFile(tmp / "r/bad.vgw", "ok\xc3(");
    writeFile(tmp / "secret.vgw", "outside");
    // The folder r2 has r as a plain string prefix. It is refused only because the root test also
    // wants a "/" right after the root's last character, where this path has "2".
    writeFile(tmp / "r2/x.vgw", "sibling");
    // A folder with an accepted extension passes the name and root checks and opens read-only; the
    // error comes from the first read.
    fs::create_directories(tmp / "r/x.vgw");
    // Both links carry good names inside the root, so only the resolved target tells them apart:
    // this one leads out, alias.vgw stays in.
    fs::create_symlink(tmp / "secret.vgw", tmp / "r/link.vgw");
    fs::create_symlink(tmp / "r/book.vgw", tmp / "r/alias.vgw");
  }

  TempDir tmp;
};

TEST_F(ConfinedReadTest, ChecksInOrderAndAnswersTheFirstFailure) {
  const std::string root = (tmp / "r").string();
  struct Case {
    std::string root;
    std::string path;
    bool ok;
    std::string expected;  // the text, or the error
  };
  // Some rows would fail more than one check, and the expected text shows which runs first.
  // "../missing.vgw" lies outside the root and does not exist, yet answers "not found", because
  // the path must resolve before it can be compared with the root. The NUL rows pass explicit
  // lengths (8 + 1 + 4 = 13), as a plain literal would end at the NUL and name the good file.
  const Case cases[] = {
      {root, "book.vgw", true, "{\"inside\":true}"},
      {root, (tmp / "r/book.vgw").string(), true, "{\"inside\":true}"},
      {root, "sub/A.VGW", true, "capital"},
      {root, "./sub/../book.vgw", true, "{\"inside\":true}"},
      {root, "alias.vgw", true, "{\"inside\":true}"},
      {root + "/", "book.vgw", true, "{\"inside\":true}"},
      // Network share forms are refused before the disk is touched, even with a root that is missing.
      {"/no/such/root", "//server/share/x.vgw", false, "path outside allowed root"},
      {"/no/such/root", "\\\\server\\share\\x.vgw", false, "path outside allowed root"},
      {root, "/\\x", false, "path outside allowed root"},
      {"/no/such/root", "book.vgw", false, "invalid root: No such file or directory (os error 2)"},
      {root, "../secret.vgw", false, "path outside allowed root"},
      {root, "../missing.vgw", false, "not found: No such file or directory (os error 2)"},
      {root, "link.vgw", false, "path outside allowed root"},
      {root, (tmp / "r2/x.vgw").string(), false, "path outside allowed root"},
      {root, "../r2/x.vgw", false, "path outside allowed root"},
      {root, "a.vgw.bak", false, "not an .vgw file"},
      {root, "noext", false, "not an .vgw file"},
      {root, "a.vgwx", false, "not an .vgw file"},
      {root, "x.vgw", false, "Is a directory (os error 21)"},
      {root, "bad.vgw", false, "file is not valid UTF-8"},
      {root, std::string("book.vgw\0.txt", 13), false,
       "not found: file name contained an unexpected NUL byte"},
      {root + std::string("\0", 1), "book.vgw", false,
       "invalid root: file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root + " | " + c.path);
    auto r = readConfinedSpreadsheetFile(c.root, c.path);
    // ASSERT leaves the test on a mismatch, so the next line never dereferences an empty value.
    ASSERT_EQ(r.value.has_value(), c.ok) << r.error;
    EXPECT_EQ(c.ok ? *r.value : r.error, c.expected);
  }
}

// The reader asks for up to one byte beyond the limit, which is how it tells a full file from one
// that is too large.
TEST_F(ConfinedReadTest, AcceptsExactlyTheLimitAndRefusesOneByteMore) {
  const std::string root = (tmp / "r").string();
  writeFile(tmp / "r/limit.vgw", std::string(kConfinedReadLimit, 'a'));
  writeFile(tmp / "r/over.vgw", std::string(kConfinedReadLimit + 1, 'a'));
  auto atLimit = readConfinedSpreadsheetFile(root, "limit.vgw");
  ASSERT_TRUE(atLimit) << atLimit.error;
  EXPECT_EQ(atLimit.value->size(), 26'214'400u);
  EXPECT_EQ(readConfinedSpreadsheetFile(root, "over.vgw").error, "file too large");
}

TEST(FileCommands, WriteCreatesParentsOrWritesIntoTheWorkingFolder) {
  TempDir tmp;
  const auto previous = fs::current_path();
  // A bare file name has no parent path, so the temporary file goes to ".". The working folder
  // belongs to the whole process and is put back before the first ASSERT, which could return early
  // and leave later tests running here.
  fs::current_path(tmp.path());
  auto bare = writeSpreadsheetFile("plain.csv", "1");
  fs::current_path(previous);
  ASSERT_TRUE(bare) << bare.error;
  EXPECT_EQ(testing::readFile(tmp / "plain.csv"), "1");

  ASSERT_TRUE(writeSpreadsheetFile((tmp / "a/b/c.csv").string(), "2"));
  EXPECT_EQ(testing::readFile(tmp / "a/b/c.csv"), "2");

  // A parent that is a file: nothing is written and the system's message comes back.
  writeFile(tmp / "file", "x");
  auto blocked = writeSpreadsheetFile((tmp / "file/c.csv").string(), "3");
  EXPECT_FALSE(blocked);
  // Looks only for the tail that osErrorText adds, leaving the error number open.
  EXPECT_NE(blocked.error.find("(os error"), std::string::npos);
}

TEST(FileCommands, WriteFitsAnyNameLengthAndClearsLeftoversOfKilledSaves) {
  TempDir tmp;
  // The longest names a folder takes, in one-byte and in multi-byte characters.
  std::string accented;
  while (accented.size() + 2 <= 250) accented += "\xc3\xa9";
  // 251 + 4 bytes fill the 255 of NAME_MAX. The temporary name needs 1 + 5 + 12 bytes of its own,
  // leaving 237 for the target's name. In the accented name byte 237 is the second half of a
  // character, so the cut moves back to 236.
  for (const std::string& name : {std::string(251, 'n') + ".vgw", accented + ".vgw", std::string("x.vgw")}) {
    SCOPED_TRACE(name.size());
    auto written = writeSpreadsheetFile((tmp / name).string(), "{}");
    ASSERT_TRUE(written) << written.error;
    EXPECT_EQ(testing::readFile(tmp / name), "{}");
  }

  // What a save killed half-way leaves, beside two files that only look alike; a save in progress (its
  // temporary file locked) is left alone.
  writeFile(tmp / ".x.vgw.tmp-0123456789ab", "old half-written workbook");
  // Has the right prefix but not the 12 lowercase hex digits after it.
  writeFile(tmp / ".x.vgw.tmp-notours", "kept");
  writeFile(tmp / ".y.vgw.tmp-0123456789ab", "another file's");
  writeFile(tmp / ".x.vgw.tmp-aaaaaaaaaaaa", "being written");
  // flock locks belong to the open file, not the process, so the save's own attempt to lock this
  // file fails even though both run here. The descriptor must stay open until the save has
  // finished.
  const int busy = ::open((tmp / ".x.vgw.tmp-aaaaaaaaaaaa").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  ASSERT_TRUE(writeSpreadsheetFile((tmp / "x.vgw").string(), "[1]"));
  EXPECT_FALSE(fs::exists(tmp / ".x.vgw.tmp-0123456789ab"));
  EXPECT_TRUE(fs::exists(tmp / ".x.vgw.tmp-notours"));
  EXPECT_TRUE(fs::exists(tmp / ".y.vgw.tmp-0123456789ab"));
  EXPECT_TRUE(fs::exists(tmp / ".x.vgw.tmp-aaaaaaaaaaaa"));
  ::close(busy);
  EXPECT_EQ(testing::readFile(tmp / "x.vgw"), "[1]");
  // Nothing of this save is left behind.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.path())) ++entries;
  EXPECT_EQ(entries, 6u);  // the three saved files and the three left alone
}

// Read in pieces, a text file gives what the whole-text read gives, piece sizes cutting multi-byte
// characters anywhere, and fails where it fails, with its words; a second pass reads the same again.
TEST(FileCommands, TextInPiecesReadsAsTheWholeText) {
  TempDir tmp;
  // Holds characters of two, three and four bytes. Pieces of five bytes end one byte into the
  // second and three bytes into the third, so both have to be carried over.
  writeFile(tmp / "utf8.vgw", "{\"v\": \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 abc\"}\n");
  writeFile(tmp / "empty.vgw", "");
  // The lone 0xC3 looks like a cut sequence and is held back; only the end of the file turns it
  // into an error.
  writeFile(tmp / "bad-end.vgw", "{\"v\": 1} \xc3");
  writeFile(tmp / "bad-middle.vgw", "ab\xff" + std::string(50, 'x'));
  fs::create_directories(tmp / "folder.vgw");
  for (const char* name : {"utf8.vgw", "empty.vgw", "bad-end.vgw", "bad-middle.vgw", "folder.vgw", "missing.vgw"}) {
    const std::string path = (tmp / name).string();
    const auto whole = readTextSpreadsheetFile(path);
    // Sizes 1 to 3 are raised to 4 by the reader, enough for the longest UTF-8 sequence; the last
    // size takes each file in one read.
    for (size_t pieceSize : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{1} << 20}) {
      auto opened = readTextSpreadsheetFilePieces(path, pieceSize);
      // The folder and the missing file fail here, on opening. Bad UTF-8 shows only once pieces
      // are read.
      if (!opened) {
        EXPECT_FALSE(whole) << name;
        EXPECT_EQ(opened.error, whole.error) << name;
        continue;
      }
      TextPieces& pieces = **opened.value;
      for (int pass = 0; pass < 2; ++pass) {
        std::string text;
        // next appends to text, so the loop needs no body. It returns false both at the end and on
        // an error, and failure() tells which.
        while (pieces.next(text)) {
        }
        if (whole) {
          EXPECT_EQ(text, *whole.value) << name << " " << pieceSize;
          EXPECT_EQ(pieces.failure(), "") << name;
        } else {
          // The text is not compared here, since valid pieces before the bad byte may already have
          // been handed over.
          EXPECT_EQ(pieces.failure(), whole.error) << name << " " << pieceSize;
        }
        pieces.restart();
      }
    }
  }
}

}  // namespace
}  // namespace vg
