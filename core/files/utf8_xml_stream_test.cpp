/*
 * Compares the Utf8XmlStream scanner with expat by giving both the same document and requiring the
 * same string back. One event log class serves as handler for both parsers. A parse that ends in
 * an error returns the error text instead of its events, so a single string comparison covers both
 * outcomes. The scanner side also cuts documents into pieces of various sizes, since the result
 * must not depend on where a piece ends. Fixed documents and a table of malformed ones come first,
 * then handler behavior is checked directly, then pseudo-random damage is applied to a seed
 * document.
 */
#include "core/files/utf8_xml_stream.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/files/xml_stream.h"

namespace vg {
namespace {

// The events of a document as one line: <name a=v ...>, </name> and 'text' (pieces joined).
class EventLog : public XmlHandler {
 public:
  // Lacks the text gathered since the last tag until flush() runs, so call flush() before reading
  // it.
  std::string log;
  void start(std::string_view name, const XmlAttributes& a) override {
    flush();
    log += "<" + std::string(name);
    // Attributes are logged in the order each() delivers them, so a difference in order alone
    // fails a comparison.
    a.each(
        [&](std::string_view n, std::string_view v) { log += " " + std::string(n) + "=" + std::string(v); });
    log += ">";
  }
  void end(std::string_view name) override {
    flush();
    log += "</" + std::string(name) + ">";
  }
  // Parsers may cut the same text at different places. Gathering pieces until the next tag hides
  // that, and also joins text on both sides of a comment, instruction or CDATA boundary, because
  // those write nothing to the log.
  void text(std::string_view piece) override { text_ += piece; }
  void flush() {
    if (!text_.empty()) log += "'" + text_ + "'";
    text_.clear();
  }

 private:
  std::string text_;
};

// What expat makes of the document: its events, then its error if it has one.
std::string expatReading(std::string_view doc) {
  EventLog events;
  try {
    parseXml(events, doc, "part");
  } catch (const XmlError& e) {
    // Events seen before the error are dropped here;
    // HandlersSeeEventsBeforeAnErrorAndTheirExceptionsPassThrough checks those.
    return "error: " + std::string(e.what());
  }
  // Brings out any text not followed by a tag, which would otherwise be missing from the
  // comparison.
  events.flush();
  return events.log;
}

// The same from the scanner, the document fed in pieces of `piece` bytes (0: whole).
std::string scannerReading(std::string_view doc, size_t piece) {
  EventLog events;
  try {
    Utf8XmlStream stream(events, "part");
    // The test of `piece` comes first because a step of 0 would never advance. substr shortens the
    // last piece: 10 bytes in pieces of 7 are fed as 7 and 3.
    for (size_t at = 0; piece && at < doc.size(); at += piece) stream.feed(doc.substr(at, piece));
    // In pieces, all bytes have been fed by now and an empty last piece ends the document, so an
    // unfinished token is only known to be unfinished in a call that brings no bytes. With 0, one
    // call both delivers and ends the document.
    stream.feed(piece ? std::string_view() : doc, true);
  } catch (const XmlError& e) {
    return "error: " + std::string(e.what());
  }
  events.flush();
  return events.log;
}

// Size 1 splits every multi-byte character, reference and \r\n pair across calls; 2 and 7 move the
// cuts to other places, and 64 lets several short tokens share a piece.
constexpr size_t kPieces[] = {0, 1, 2, 7, 64};

TEST(Utf8XmlStreamTest, WellFormedDocumentsGiveExpatsEvents) {
  // At 64 bytes a piece, this value spans more than a thousand feeds.
  const std::string longValue(70'000, 'v');
  const std::string docs[] = {
      R"(<?xml version="1.0" encoding="UTF-8"?>)"
      "\n"
      R"(<office:document-content xmlns:office="urn:o" xmlns:table="urn:t" office:version="1.3">)"
      R"(<table:table-cell office:value-type="float" office:value='1.5' table:style-name = "ce1"><text:p>1.5</text:p></table:table-cell>)"
      R"(<empty/><spaced  a="1"  /></office:document-content  >)",
      // References, line ends and white space in texts and attribute values.
      "<a t='&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#xe9;&#x1F600;' n='x\r\ny\tz\nw\rv' r='&#10;&#9;&#13;'>"
      "x &lt; y&#x20;&amp;&#233;\r\nline\rnext\tend ]] ] > '\"</a>",
      // CDATA, comments, instructions and white space outside the root.
      "\xEF\xBB\xBF<?xml version='1.0' standalone='yes'?>\n<!-- before --><?pi data?>\n<a><![CDATA[<raw> & "
      "]] \r\n]]>"
      "<!-- in - side --><?go now?>text</a>\n<!-- after -->\n<?end?>\n",
      // Names and texts past ASCII, prefixes and namespace declarations.
      "<\xE4\xB8\x80:r xmlns='urn:x' xmlns:p='urn:p' "
      "p:\xC3\xA9t\xC3\xA9='\xF0\x9F\x98\x80'>Gr\xC3\xB6\xC3\x9F"
      "e \xE2\x80\x93 \xE6\x97\xA5</\xE4\xB8\x80:r>",
      // Other encodings go to expat.
      "<?xml version='1.0' encoding='ISO-8859-1'?><a b='\xE9'>\xE9</a>",
      std::string("\xFF\xFE<\0a\0/\0>\0", 10),
      // A token longer than many pieces.
      "<a v='" + longValue + "'>" + longValue + "</a>",
  };
  for (const std::string& doc : docs) {
    const std::string expected = expatReading(doc);
    // Without this, a document that both parsers refuse would pass as agreement. It searches the
    // whole log, so no document here may contain the word "error" in its names or texts.
    ASSERT_EQ(expected.find("error"), std::string::npos) << expected;
    for (size_t piece : kPieces)
      EXPECT_EQ(scannerReading(doc, piece), expected) << doc.substr(0, 80) << " in pieces of " << piece;
  }
}

TEST(Utf8XmlStreamTest, MalformedDocumentsAreRefusedWithExpatsErrors) {
  // The loop includes kMaxXmlDepth itself, so it opens one element more than the limit. None is
  // closed, so the depth error has to arrive before the end of the document is noticed.
  const std::string deep = [] {
    std::string d;
    for (int i = 0; i <= kMaxXmlDepth; ++i) d += "<a>";
    return d;
  }();
  struct Case {
    // A std::string rather than a char pointer, so that documents with a NUL byte can be given
    // with an explicit length.
    std::string doc;
    std::string error;
  } cases[] = {
      {"<a><b></a>", "mismatched tag at line 1"},
      {"<a>\n<b>\n</a>", "mismatched tag at line 3"},
      {"<a>\n<b>\n", "no element found at line 3"},
      {"<a>text", "no element found at line 1"},
      {"", "no element found at line 1"},
      {"<a\n b='1'", "unclosed token at line 1"},
      {"<a>\n</a", "unclosed token at line 2"},
      {"<a>\n<!-- x", "unclosed token at line 2"},
      {"<a>\n<![CDATA[x\n", "unclosed CDATA section at line 3"},
      {"<a>\n&amp", "unclosed token at line 2"},
      {"<a>\n&foo;</a>", "undefined entity at line 2"},
      {"<a\nb='&foo;'/>", "undefined entity at line 1"},
      {"<a>&amp </a>", "not well-formed (invalid token) at line 1"},
      {"<a>\n& </a>", "not well-formed (invalid token) at line 2"},
      {"<a>&#x41</a>", "not well-formed (invalid token) at line 1"},
      {"<a>&#xZ;</a>", "not well-formed (invalid token) at line 1"},
      {"<a>\n&#0;</a>", "reference to invalid character number at line 2"},
      {"<a b='&#xD800;'/>", "reference to invalid character number at line 1"},
      {"<a>&#x110000;</a>", "reference to invalid character number at line 1"},
      {"<a b=c/>", "not well-formed (invalid token) at line 1"},
      {"<a b='1'c='2'/>", "not well-formed (invalid token) at line 1"},
      {"<a b='1'\n b='2'/>", "duplicate attribute at line 2"},
      {"<a b='<'/>", "not well-formed (invalid token) at line 1"},
      {std::string("<a>\n\0</a>", 9), "not well-formed (invalid token) at line 2"},
      {std::string("<a b='\0'/>", 10), "not well-formed (invalid token) at line 1"},
      {"<a>\x01</a>", "not well-formed (invalid token) at line 1"},
      {"<a>\n\xFF</a>", "not well-formed (invalid token) at line 2"},
      {"<a>\xC3</a>", "not well-formed (invalid token) at line 1"},
      {"<a>\xEF\xBF\xBE</a>", "not well-formed (invalid token) at line 1"},
      {"<a>\n\xC3", "partial character at line 2"},
      {"<a b='\n\xC3", "partial character at line 1"},
      {"<a>x\n]]></a>", "not well-formed (invalid token) at line 2"},
      {"<a/>x", "junk after document element at line 1"},
      {"<a/>\n<b/>", "junk after document element at line 2"},
      {std::string("<a/>\0", 5), "not well-formed (invalid token) at line 1"},
      {"x<a/>", "not well-formed (invalid token) at line 1"},
      {"<1a/>", "not well-formed (invalid token) at line 1"},
      {"<a></ a>", "not well-formed (invalid token) at line 1"},
      {"<a></a\nb>", "not well-formed (invalid token) at line 2"},
      {"<a b='1' / >", "not well-formed (invalid token) at line 1"},
      {"<\xC3\x97/>", "not well-formed (invalid token) at line 1"},
      {"<\xF0\x90\x80\x80/>", "not well-formed (invalid token) at line 1"},
      {"<a>\n<\n", "not well-formed (invalid token) at line 2"},
      {"<a><!-- a -- b --></a>", "not well-formed (invalid token) at line 1"},
      {"<a><!FOO></a>", "not well-formed (invalid token) at line 1"},
      {"<a><?xml version='1.0'?></a>", "XML or text declaration not at start of entity at line 1"},
      {" <?xml version='1.0'?><a/>", "XML or text declaration not at start of entity at line 1"},
      {"<a><?XML x?></a>", "not well-formed (invalid token) at line 1"},
      {"<a>\r\n\r\n\r<b></a>", "mismatched tag at line 4"},
      // Line breaks taken out or put in by decoding do not shift the lines of later errors.
      {"<a>&#10;\r\n&#13;\n<b></a>", "mismatched tag at line 3"},
      {"<a b='&#10;\n\r\n' c\n=\n'&#xA;'\n>\n\n<b></a>", "mismatched tag at line 8"},
      {"<a b='1'\n\tc='2'\n b='3'/>", "duplicate attribute at line 3"},
      {"<a b='\n&#10;\n' b='2'/>", "duplicate attribute at line 3"},
      {"<a><![CDATA[\r\n\r\n]]>\n<b></a>", "mismatched tag at line 4"},
      {"<a>\n<b c='\n'\n/><c></a>", "mismatched tag at line 4"},
      {"<?xml version='1.0' encoding='utf8'?><a/>", "unknown encoding at line 1"},
      {"<?xml version='1.0' encoding='UTF-8' version='1.0'?><a/>",
       "XML declaration not well-formed at line 1"},
      {"<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", "document type declarations are not allowed"},
      {deep, "elements nested too deeply"},
  };
  for (const Case& c : cases) {
    const std::string expected = "error: part: " + c.error;
    // Checks the table itself against expat first, so an entry with a wrong message or line fails
    // here and not as a scanner difference.
    ASSERT_EQ(expatReading(c.doc), expected) << c.doc;
    for (size_t piece : kPieces)
      EXPECT_EQ(scannerReading(c.doc, piece), expected) << c.doc << " in pieces of " << piece;
  }
}

// Events reach the handler in document order before an error further on, and a handler's own exception
// passes through unchanged.
TEST(Utf8XmlStreamTest, HandlersSeeEventsBeforeAnErrorAndTheirExceptionsPassThrough) {
  EventLog events;
  Utf8XmlStream stream(events, "part");
  // The mismatched </a> comes in the same feed as the valid events before it, which must still be
  // delivered.
  EXPECT_THROW(stream.feed("<a><b x='1'>t</b><c></a>", true), XmlError);
  EXPECT_EQ(events.log, "<a><b x=1>'t'</b><c>");

  struct Refuser : XmlHandler {
    void start(std::string_view name, const XmlAttributes&) override {
      if (name == "stop") throw std::length_error("stopped");
    }
    void end(std::string_view) override {}
  } refuser;
  Utf8XmlStream refused(refuser, "part");
  // &bad; would be an XmlError of its own; getting length_error shows that the handler's exception
  // ended the parse before that point.
  EXPECT_THROW(refused.feed("<a><stop/>&bad;</a>", true), std::length_error);
}

// Small damage anywhere in a document that uses most of the syntax: the scanner refuses exactly what
// expat refuses, with the same error, and reads the rest the same.
TEST(Utf8XmlStreamTest, DamagedDocumentsReadLikeExpat) {
  const std::string seed =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:doc xmlns:office=\"urn:o\" a='1' "
      "b=\"x&amp;y\">\r\n"
      "<t:row t:n=\"2\"><t:cell v='&#233;&#x41;'>text &lt; more\t<s c=\"3\"/>Gr\xC3\xB6\xC3\x9F"
      "e</t:cell><!-- note --><?pi x?>\n<![CDATA[ a < b ]]></t:row>\n</office:doc>\n";
  // The NUL is built by count because the literal "\0" would convert to an empty string.
  const std::string inserts[] = {"<",    ">",    "&",         ";",       "'",    "\"",
                                 "/",    "=",    " ",         "\n",      "\r",   std::string(1, '\0'),
                                 "\xC3", "\xFF", "]]>",       "--",      "&#0;", "&x;",
                                 "<a>",  "</a>", "<!DOCTYPE", "<?xml?>", "a:b"};
  // A fixed start value gives the same documents on every run, so a failure can be repeated.
  uint32_t state = 12345;
  auto next = [&](uint32_t n) {
    state = state * 1103515245 + 12345;
    // The low bits of such a generator repeat quickly, the lowest simply alternating between 0 and
    // 1, so they are shifted out before the remainder is taken.
    return (state >> 8) % n;
  };
  for (int i = 0; i < 4000; ++i) {
    std::string doc = seed;
    for (int edits = 1 + static_cast<int>(next(2)); edits > 0; --edits) {
      // The + 1 allows a position at the very end, where insert appends and the other edits change
      // nothing. It also keeps the divisor above zero when an earlier edit has emptied the
      // document.
      const size_t at = next(static_cast<uint32_t>(doc.size() + 1));
      switch (next(3)) {
        case 0:
          // Removes one to three bytes, fewer at the end, and may leave part of a multi-byte
          // character behind.
          doc.erase(at, 1 + next(3));
          break;
        case 1:
          doc.insert(at, inserts[next(std::size(inserts))]);
          break;
        default:
          doc.resize(at);
      }
    }
    const std::string expected = expatReading(doc);
    const size_t piece = kPieces[next(std::size(kPieces))];
    const std::string got = scannerReading(doc, piece);
    // Damage can leave a document well-formed, so either outcome is possible. A log of events
    // starts with '<' and cannot be mistaken for an error.
    if (expected.rfind("error", 0) == 0) {
      EXPECT_EQ(got.substr(0, got.find('\n')), expected) << doc << " in pieces of " << piece;
    } else {
      EXPECT_EQ(got, expected) << doc << " in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace vg
