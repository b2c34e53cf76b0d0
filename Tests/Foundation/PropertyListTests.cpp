/*
 * Checks that values written as property lists read back equal, that damaged or extreme input is
 * refused, and that stored files survive failed writes and failed reads. Binary input comes from
 * two places: toBinary lets libplist convert the XML of a value, while binaryPlist joins hand-made
 * objects from marker, refs, ascii, utf16, array and dict, for shapes libplist would not write. In
 * those hand-made files an object is known by its position in the list given to binaryPlist. The
 * file tests look at the names and bytes left on disk as well as at the returned values. One test
 * lowers a limit of the whole process and has to restore it before the next one runs; another does
 * so in a forked child.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <csignal>
#include <filesystem>
#include <random>

#include "Platform/Foundation/PropertyList.h"
#include "Tests/Support/TempFolders.h"

using foundation::Bytes;
using foundation::Value;
namespace plist = foundation::plist;

namespace {

// One record with most kinds of value side by side, built afresh on each call so that a test may
// change its copy. The integer in "big" is 2^53 + 1, which a double cannot hold, so a reader
// passing integers through floating point would return 9007199254740992 and fail the comparison.
Value sampleRecord() {
  return Value::dict({
      {"url", "comic/12345/"},
      {"label", "海贼王 第1000话 “草帽”"},
      {"chapters", Value::array({Value::dict({{"downloadIndex", Value::array({0, 1, 2})},
                                              {"downloadCOunt", 3},
                                              {"imageCount", 18}}),
                                 Value::dict({{"imageCount", 0}})})},
      {"ratio", 1.25},
      {"negative", -42},
      {"big", 9007199254740993LL},
      {"flag", true},
      {"off", false},
      {"empty", Value::array({})},
      {"nothing", Value::dict({})},
      {"emptyText", ""},
      {"escapes", "<a href=\"x?y=1&z=2\">'</a>"},
      // Scraped texts may carry control characters or broken UTF-8; a
      // collection holding one must still read back.
      {"controls", "a\x01" "b\r\n\t\x7f ]]>"},
      {"badUtf8", "\xff\xfe\xe4\xb8"},
      {"key\x02", 1},
      {"bytes", Value(Bytes{0, 255, 10, 13, 'a'})},
      {"when", Value(foundation::Date{599616000.0})},
  });
}

// Gives the bare names of the entries directly inside dir, folders and links included. Directory
// iteration has no fixed order, so the names are sorted to compare with a literal list.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A binary property list of hand-made objects, every offset and reference
// four bytes wide; object 0 is the top.
std::string binaryPlist(const std::vector<std::string>& objects) {
  // Big-endian bytes of v, exactly n of them: be(300, 4) gives 00 00 01 2C.
  auto be = [](std::uint64_t v, int n) {
    std::string out;
    for (int k = n - 1; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
    return out;
  };
  // The signature takes eight bytes, so object 0 starts at offset 8. Offsets count from the start
  // of the file, which is why each is taken from out.size() just before its object is added.
  std::string out = "bplist00";
  std::vector<std::uint64_t> offsets;
  for (const auto& o : objects) {
    offsets.push_back(out.size());
    out += o;
  }
  const std::uint64_t table = out.size();
  for (auto o : offsets) out += be(o, 4);
  // The trailer is 32 bytes: six zeros, the width of an offset, the width of a reference, the
  // number of objects, the index of the top object and the position of the offset table. The two
  // widths of 4 must agree with be(o, 4) above and with refs, or the reader would split the
  // numbers in the wrong places.
  out += std::string(6, '\0') + '\x04' + '\x04' + be(objects.size(), 8) + be(0, 8) + be(table, 8);
  return out;
}

// The head of an object: its type in the high four bits and its length in the low four. A low half
// of 15 means that the length follows as an integer object, here 0x12 and four big-endian bytes.
// So marker(0x5, 3) is 53, and marker(0x5, 20) is 5F 12 00 00 00 14. The length is not checked
// against any content, which lets a test claim more than it supplies.
std::string marker(int type, std::size_t length) {
  if (length < 15) return std::string(1, static_cast<char>(type << 4 | static_cast<int>(length)));
  std::string out{static_cast<char>(type << 4 | 0x0F), '\x12'};
  for (int k = 3; k >= 0; --k) out += static_cast<char>((length >> (8 * k)) & 0xFF);
  return out;
}
// Object indices, four big-endian bytes each. An index is not checked here, so a test can point an
// object at itself or past the last one.
std::string refs(const std::vector<std::uint32_t>& r) {
  std::string out;
  for (auto v : r)
    for (int k = 3; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
  return out;
}
std::string ascii(const std::string& t) { return marker(0x5, t.size()) + t; }
// The length in the marker counts 16-bit units, not bytes: a text of three units is marked 63 and
// followed by six bytes, high byte first.
std::string utf16(const std::u16string& t) {
  std::string out = marker(0x6, t.size());
  for (char16_t c : t) out += std::string{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  return out;
}
std::string array(const std::vector<std::uint32_t>& r) { return marker(0xA, r.size()) + refs(r); }
// A dictionary of a single pair. The length in the marker counts pairs, and the format puts all
// key references before all value references.
std::string dict(std::uint32_t key, std::uint32_t value) { return marker(0xD, 1) + refs({key}) + refs({value}); }

// The binary form of a value, as libplist writes it.
std::string toBinary(const Value& v) {
  // The value reaches libplist through our own XML writer, so it has to be one that toXml accepts,
  // and it loses whatever libplist's XML reader or binary writer does not keep.
  std::string xml = plist::toXml(v);
  plist_t root = nullptr;
  plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
  char* bin = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root, &bin, &length);
  // The length is passed because binary data holds NUL bytes. The copy is made before libplist's
  // buffer is freed.
  std::string out(bin, length);
  plist_to_bin_free(bin);
  plist_free(root);
  return out;
}

// The body is joined by its length, so a NUL inside it stays in the data and does not end it.
std::string xmlPlist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// Equality alone might hide a change of kind, so the kinds are asked for as well: a flag must not
// come back as the integer 1, nor a date as a plain real.
TEST(PropertyList, RoundTripOfNestedRecordsWithChineseText) {
  std::string path = testsupport::makeTempDir("plist") + "/record.plist";
  ASSERT_TRUE(plist::writeFile(path, sampleRecord()));
  auto back = plist::readFile(path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, sampleRecord()) << back->description();
  EXPECT_TRUE((*back)["negative"].isInteger());
  EXPECT_TRUE((*back)["ratio"].isReal());
  EXPECT_TRUE((*back)["flag"].isBool());
  EXPECT_TRUE((*back)["when"].isDate());

  // The same path is written again, so this also shows that a second write replaces the first
  // file, and that an array may be the top value as well as a dictionary.
  Value list = Value::array({Value::dict({{"url", "a"}, {"label", "火影忍者"}, {"imgUrl", "i/1.jpg"}})});
  ASSERT_TRUE(plist::writeFile(path, list));
  EXPECT_EQ(plist::readFile(path), list);
}

TEST(PropertyList, XmlIsAPlainXmlPropertyList) {
  std::string xml = plist::toXml(Value::dict({{"b", 1}, {"a", "中文"}}));
  EXPECT_NE(xml.find("<?xml"), std::string::npos);
  EXPECT_NE(xml.find("<string>中文</string>"), std::string::npos);
  // Keys are written sorted.
  EXPECT_LT(xml.find("<key>a</key>"), xml.find("<key>b</key>"));
  EXPECT_EQ(plist::fromData(xml), Value::dict({{"b", 1}, {"a", "中文"}}));
}

// A single nil anywhere makes the whole value unwritable: the array with 1 and 3 around it is
// refused too, not written without the gap. The refusal must come before any file appears at the
// path, and toXml reports it by an empty text.
TEST(PropertyList, ValuesAPropertyListCannotHoldAreRefused) {
  std::string path = testsupport::makeTempDir("plist") + "/nil.plist";
  EXPECT_FALSE(plist::writeFile(path, Value()));
  EXPECT_FALSE(plist::writeFile(path, Value::array({1, Value(), 3})));
  EXPECT_FALSE(foundation::fileExists(path));
  EXPECT_EQ(plist::toXml(Value()), "");
}

TEST(PropertyList, DamagedDataIsNotAPropertyList) {
  const char* cases[] = {"", "hello", "<?xml version=\"1.0\"?><plist><dict><key>a</key>",
                         "<plist><array><string>x</array></plist>", "bplist00\x01\x02"};
  for (const char* c : cases) EXPECT_FALSE(plist::fromData(std::string(c)).has_value()) << c;
  EXPECT_FALSE(plist::readFile("/nonexistent/file.plist").has_value());
}

// Whatever the bytes, reading returns: hostile and damaged data read as not a
// property list, and never end the process.
TEST(PropertyList, HostileDataReadsAsDamaged) {
  // The generator has a fixed seed, and its sequence is set by the C++ standard, so a failure on
  // this noise can be repeated. The cast keeps the low eight bits of each number.
  std::mt19937 random(7);
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>(random());
  std::vector<std::uint32_t> chain;  // a binary array nested 100,000 deep
  std::vector<std::string> deep;
  // Object i is an array that holds only object i + 1, and the empty array added after the loop is
  // object 100000, which ends the chain. A reader that recursed once per level without a limit
  // could exhaust its stack here.
  for (std::uint32_t i = 0; i < 100000; ++i) deep.push_back(array({i + 1}));
  deep.push_back(array({}));
  std::vector<std::string> shared;  // 40 levels, each holding the next twice
  // Each level names the next one twice, so the file stays tiny while the tree it describes
  // doubles at each step: 2, 4, 8 and so on up to 2^40 empty arrays. Reading must give up rather
  // than expand it.
  for (std::uint32_t i = 0; i < 40; ++i) shared.push_back(array({i + 1, i + 1}));
  shared.push_back(array({}));

  // Texts with a NUL are given an explicit length, since a string made from the literal alone
  // would stop at the first NUL. The integers lie one step outside what 64 bits hold: 2^64 and
  // -2^63 - 1. The last case claims a text of 2^30 bytes and supplies three.
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"NUL in a text", xmlPlist(std::string("<dict><key>a</key><string>x\0y</string></dict>", 46))},
      {"NUL in a key", xmlPlist(std::string("<dict><key>a\0b</key><string>v</string></dict>", 45))},
      {"NUL in a key among array items", xmlPlist(std::string("<array><key>x\0y</key></array>", 29))},
      {"NUL in a comment", xmlPlist(std::string("<!-- \0 --><array/>", 19))},
      {"NUL after the end", xmlPlist("<array/>") + std::string(2, '\0')},
      {"a surrogate as a character reference", xmlPlist("<array><string>x&#xD800;y</string></array>")},
      {"a key among array items", xmlPlist("<array><key>a</key></array>")},
      {"a value without its key", xmlPlist("<dict><string>v</string></dict>")},
      {"an integer past 64 bits", xmlPlist("<array><integer>18446744073709551616</integer></array>")},
      {"an integer below the signed range", xmlPlist("<array><integer>-9223372036854775809</integer></array>")},
      {"a date of another form", xmlPlist("<array><date>2020-13-01T00:00:00Z</date></array>")},
      {"UTF-16 holding a lone surrogate", std::string("\xFF\xFE<\0\x00\xD8", 6)},
      {"random bytes", noise},
      {"random bytes behind the binary signature", "bplist00" + noise},
      {"XML nested 200,000 deep", xmlPlist(repeat("<array>", 200000) + repeat("</array>", 200000))},
      {"XML nested 1,000,000 deep, never closed", xmlPlist(repeat("<dict><key>k</key>", 1000000))},
      {"binary array holding itself", binaryPlist({array({0})})},
      {"binary nested 100,000 deep", binaryPlist(deep)},
      {"binary tree of 2^40 nodes from 41 objects", binaryPlist(shared)},
      {"binary reference past the objects", binaryPlist({array({5})})},
      {"binary length past the end", binaryPlist({array({1}), marker(0x5, 1u << 30) + "abc"})},
  };
  for (const auto& c : cases) EXPECT_FALSE(plist::fromData(c.data).has_value()) << c.what;

  // Every cut of a good file, of either form, reads as damaged; a cut after
  // the top value's own end tag still reads the whole value.
  Value sample = sampleRecord();
  // The XML is taken before "badUtf8" is removed, so it still equals a fresh sampleRecord(), while
  // the binary form lacks that entry.
  const std::string xml = plist::toXml(sample);
  sample.remove("badUtf8");  // libplist's binary writer drops broken UTF-8
  const std::string binary = toBinary(sample);
  ASSERT_EQ(plist::fromData(binary), sample);
  for (const std::string& good : {xml, binary}) {
    // The top value ends with the last "</dict>", seven characters long, so closing is the first
    // cut that keeps that tag whole; only the end of the plist element is lost after it. A binary
    // file ends in its trailer, so no cut of it may read, and closing is its full size.
    const std::size_t closing = good == xml ? xml.rfind("</dict>") + 7 : good.size();
    for (std::size_t n = 0; n < good.size(); ++n) {
      auto cut = plist::fromData(good.substr(0, n));
      if (n < closing) EXPECT_FALSE(cut.has_value()) << "cut at " << n << " of " << good.size();
      else EXPECT_EQ(cut, sampleRecord()) << "cut at " << n << " of " << good.size();
    }
  }
}

// What the program writes it reads back unchanged, in XML from its own
// writer and in binary from libplist's; dates of any year either form holds,
// NUL bytes and the whole 64-bit range of integers.
TEST(PropertyList, EveryValueRoundTripsInBothForms) {
  // Dates count seconds from the start of 2001, so those of 1900 and of year 1 are negative. The
  // years 1 and 9999 are the ends of what a four-digit year can write, and the integers sit at the
  // ends of the signed and unsigned 64-bit ranges.
  const struct {
    const char* what;
    Value value;
    const char* xml;  // what the XML holds, when it matters
  } cases[] = {
      {"a date of 1900", Value(foundation::Date{-3187296000.0}), "<date>1900-01-01T00:00:00Z</date>"},
      {"a date of 2100", Value(foundation::Date{3137227200.0}), "<date>2100-06-01T12:00:00Z</date>"},
      {"the first day of year 1", Value(foundation::Date{-63113904000.0}), "<date>0001-01-01T00:00:00Z</date>"},
      {"the last second of 9999", Value(foundation::Date{252423993599.0}), "<date>9999-12-31T23:59:59Z</date>"},
      {"2^64 - 1", Value(18446744073709551615ULL), "<integer>18446744073709551615</integer>"},
      {"2^63", Value(9223372036854775808ULL), nullptr},
      {"the lowest signed integer", Value(std::numeric_limits<long long>::min()), nullptr},
      {"-1", Value(-1), "<integer>-1</integer>"},
      {"a text holding NUL bytes", Value(std::string("a\0b\0", 4)), nullptr},
      {"a carriage return", Value("a\r\nb"), nullptr},
  };
  const std::string path = testsupport::makeTempDir("round") + "/values.plist";
  for (const auto& c : cases) {
    // The value is wrapped in an array inside a dictionary, so it is read as a nested item and the
    // top value is a collection.
    const Value record = Value::dict({{"value", Value::array({c.value})}});
    ASSERT_TRUE(plist::writeFile(path, record)) << c.what;
    EXPECT_EQ(plist::readFile(path), record) << c.what;
    if (c.xml) {
      EXPECT_NE(plist::toXml(record).find(c.xml), std::string::npos) << c.what;
    }
    // The two texts stay out of the binary round through libplist; texts with NUL bytes are
    // covered by the hand-made files below.
    if (!c.value.isString()) {
      EXPECT_EQ(plist::fromData(toBinary(record)), record) << c.what << " in binary";
    }
  }
  // The file still holds the record of the last case, so the carriage return has to stay last in
  // the table. XML parsers turn a raw "\r\n" into "\n", so the text survives only if the writer
  // escapes the carriage return.
  EXPECT_EQ(plist::readFile(path).value()["value"][0].stringValue(), "a\r\nb");
  // libplist holds no NUL in a text: those are made by hand.
  const std::string nul("x\0y", 3);
  // Object 0 is the dictionary, object 1 its key and object 2 its value, matching dict(1, 2).
  EXPECT_EQ(plist::fromData(binaryPlist({dict(1, 2), utf16(std::u16string(u"k\0j", 3)), ascii(nul)})),
            Value::dict({{std::string("k\0j", 3), nul}}));
  EXPECT_EQ(plist::fromData(binaryPlist({array({1}), utf16(std::u16string(u"x\0y", 3))})), Value::strings({nul}));
  const Value keyed = Value::dict({{std::string("k\0", 2), 1}});
  EXPECT_EQ(plist::fromData(plist::toXml(keyed)), keyed);

  // A binary date keeps its fraction, before 2001 too; XML holds whole seconds.
  const std::string binaryDate = std::string("\x33") + "\xBF\xF8" + std::string(6, '\0');  // -1.5
  // The bytes are 33 for a date of eight bytes, then the double BF F8 00 00 00 00 00 00, which is
  // -1.5.
  EXPECT_EQ(plist::fromData(binaryPlist({array({1}), binaryDate})), Value::array({Value(foundation::Date{-1.5})}));
  // A second and a half before 2001 is 23:59:58.5, so the fraction must be rounded down to 58.
  // Cutting -1.5 towards zero would give 59.
  EXPECT_NE(plist::toXml(Value::array({Value(foundation::Date{-1.5})})).find("2000-12-31T23:59:58Z"),
            std::string::npos);
  // Dates no format holds are refused rather than written wrong.
  EXPECT_EQ(plist::toXml(Value::array({Value(foundation::Date{-63113904001.0})})), "");
  EXPECT_EQ(plist::toXml(Value::array({Value(foundation::Date{std::nan("")})})), "");
}

// A property list in UTF-16 with its byte-order mark, in either byte order,
// reads as the same list in UTF-8.
TEST(PropertyList, Utf16FilesRead) {
  const std::u16string text =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<plist version=\"1.0\"><array><dict>"
      u"<key>label</key><string>海贼王 \U0001F600</string><key>url</key><string>manhua/1/</string>"
      u"</dict></array></plist>\n";
  const Value expected = Value::array({Value::dict({{"label", "海贼王 \xF0\x9F\x98\x80"}, {"url", "manhua/1/"}})});
  // The bytes are swapped within each 16-bit unit, never across units: "<" is 3C 00 in
  // little-endian and 00 3C in big-endian. The emoji is two units, a surrogate pair, which must
  // come back as one character of four UTF-8 bytes.
  for (bool little : {true, false}) {
    std::string data = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t c : text) {
      const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
      data += little ? std::string{low, high} : std::string{high, low};
    }
    EXPECT_EQ(plist::fromData(data), expected) << (little ? "little-endian" : "big-endian");
  }
}

TEST(PropertyList, GoodFilesOfEitherFormReadAsBefore) {
  // The value stands under the one-byte text marker although its three bytes are UTF-8 and not
  // ASCII; it must still read as that character.
  EXPECT_EQ(plist::fromData(binaryPlist({dict(1, 2), utf16(u"键"), ascii("值")})), Value::dict({{"键", "值"}}));
  // With 3000 different numbers and texts, one-byte references no longer suffice, and the array's
  // length no longer fits in its marker, so the reader meets the wider forms that small files do
  // not use.
  Value many = Value::array({});
  for (int i = 0; i < 3000; ++i) many.append(Value::dict({{"url", "manhua/" + std::to_string(i) + "/"}, {"n", i}}));
  EXPECT_EQ(plist::fromData(toBinary(many)), many);
  // Nesting as deep as the writer allows reads back.
  Value nested = Value("leaf");
  for (int i = 0; i < 512; ++i) nested = Value::array({nested});
  const std::string xml = plist::toXml(nested);
  ASSERT_FALSE(xml.empty());
  EXPECT_EQ(plist::fromData(xml), nested);
  EXPECT_EQ(plist::fromData(toBinary(nested)), nested);
  // Markup inside comments, CDATA and attribute values is no nesting.
  EXPECT_EQ(plist::fromData(xmlPlist("<!-- <array> --><array><string><![CDATA[<dict>]]></string></array>")),
            Value::strings({"<dict>"}));
}

// Shows the order of the choices: an array or a dictionary comes back as such, other content as
// raw bytes, and a path without a file as nil. A caller can therefore tell a missing file from one
// that is no collection.
TEST(PropertyList, StoredObjectReadsArrayThenDictionaryThenBytes) {
  std::string dir = testsupport::makeTempDir("stored");
  ASSERT_TRUE(plist::writeFile(dir + "/a.plist", Value::strings({"x", "y"})));
  ASSERT_TRUE(plist::writeFile(dir + "/d.plist", Value::dict({{"k", "v"}})));
  ASSERT_TRUE(plist::writeFile(dir + "/s.plist", Value("just a text")));
  ASSERT_TRUE(foundation::writeFileAtomically(dir + "/raw.bin", std::string("\x89PNG\r\n", 6)));

  EXPECT_EQ(plist::readStoredObject(dir + "/a.plist"), Value::strings({"x", "y"}));
  EXPECT_EQ(plist::readStoredObject(dir + "/d.plist"), Value::dict({{"k", "v"}}));
  Value raw = plist::readStoredObject(dir + "/raw.bin");
  ASSERT_TRUE(raw.isBytes());
  EXPECT_EQ(raw.bytes(), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n'}));
  // A property list of a plain text is neither collection: its bytes come back.
  EXPECT_TRUE(plist::readStoredObject(dir + "/s.plist").isBytes());
  EXPECT_TRUE(plist::readStoredObject(dir + "/missing").isNil());
}

// A stored file meant as a property list that does not read is moved aside
// before anything can replace it; everything else reads as before, in place.
TEST(PropertyList, DamagedStoredFilesAreSetAsideAndOthersLeftInPlace) {
  const std::string good = plist::toXml(Value::array({Value::dict({{"url", "manhua/1/"}, {"label", "一"}})}));
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  // What decides is whether the bytes look meant as a property list, not merely whether they
  // parse. Twelve bytes of an XML declaration count as one, while the SVG, with a whole
  // declaration but another root element, does not. A property list of a text reads well, so it is
  // not damaged and stays.
  const struct {
    const char* what;
    std::string bytes;
    bool setAside;
  } cases[] = {
      {"cut short", good.substr(0, good.size() / 2), true},
      {"cut within the declaration", good.substr(0, 12), true},
      {"cut within the doctype", good.substr(0, good.find("PUBLIC")), true},
      {"a NUL in a text", xmlPlist(std::string("<array><string>x\0y</string></array>", 35)), true},
      {"a bare plist element cut short", "  <plist><dict><key>a</key>", true},
      {"binary garbage", "bplist00\x01\x02\x03", true},
      {"a picture", png, false},
      {"an SVG picture", svg, false},
      {"plain text", "hello", false},
      {"a property list of a text", plist::toXml(Value("text")), false},
  };
  const std::string dir = testsupport::makeTempDir("aside");
  for (const auto& c : cases) {
    const std::string path = dir + "/file.plist";
    ASSERT_TRUE(foundation::writeFileAtomically(path, c.bytes));
    Value read = plist::readStoredObject(path);
    if (c.setAside) {
      EXPECT_TRUE(read.isNil()) << c.what;
      EXPECT_FALSE(foundation::fileExists(path)) << c.what;
      // The copy set aside must hold the exact bytes, so that nothing of the user's data is lost
      // by the move.
      EXPECT_EQ(foundation::readFileBytes(path + ".damaged"), Bytes(c.bytes.begin(), c.bytes.end())) << c.what;
    } else {
      EXPECT_EQ(read, Value(Bytes(c.bytes.begin(), c.bytes.end()))) << c.what;
      EXPECT_EQ(foundation::readFileBytes(path), Bytes(c.bytes.begin(), c.bytes.end())) << c.what;
    }
    // Both names are cleared so that no case sees the leftovers of the one before, and the folder
    // is empty for the listings below. Removing a file that is not there only returns false.
    foundation::removeFile(path);
    foundation::removeFile(path + ".damaged");
  }

  // A good file stays; a damaged one replaces an older damaged copy; files
  // the program only reads are never moved.
  const std::string path = dir + "/collection.plist";
  ASSERT_TRUE(foundation::writeFileAtomically(path, good));
  EXPECT_TRUE(plist::readStoredObject(path).isArray());
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"collection.plist"});
  ASSERT_TRUE(foundation::writeFileAtomically(path + ".damaged", std::string("older")));
  ASSERT_TRUE(foundation::writeFileAtomically(path, good.substr(0, 100)));
  // With Leave the result is nil just the same, but the file keeps its name and bytes. The next
  // read, without that argument, moves it over the "older" copy.
  EXPECT_TRUE(plist::readStoredObject(path, plist::Damaged::Leave).isNil());
  EXPECT_EQ(foundation::readFileBytes(path), Bytes(good.begin(), good.begin() + 100));
  EXPECT_TRUE(plist::readStoredObject(path).isNil());
  EXPECT_EQ(foundation::readFileBytes(path + ".damaged"), Bytes(good.begin(), good.begin() + 100));
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"collection.plist.damaged"});
  EXPECT_TRUE(plist::readStoredObject(path).isNil()) << "now simply missing";
}

TEST(PropertyList, FailedWriteLeavesTheOldFileIntact) {
  std::string dir = testsupport::makeTempDir("failed");
  std::string path = dir + "/collection.plist";
  Value old = Value::array({Value::dict({{"url", "old"}})});
  ASSERT_TRUE(plist::writeFile(path, old));

  // A file-size limit makes the write fail part way, even for root.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going past the limit raises SIGXFSZ, which kills the process by default. With the signal
  // ignored the write returns an error instead, and that is the path tested here.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered. An unprivileged process cannot raise its hard limit again, so
  // lowering that would make the restore below fail.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Value big = Value::array({});
  for (int i = 0; i < 2000; ++i) big.append(Value::dict({{"url", "comic/" + std::to_string(i)}}));
  bool wrote = plist::writeFile(path, big);
  // The limit and the handler are restored before anything is checked, because both apply to the
  // whole process and would also hit the files of later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(wrote);
  EXPECT_EQ(plist::readFile(path), old);
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"collection.plist"}) << "the temporary file is cleaned up";
}

TEST(PropertyList, WriterKilledMidWriteLeavesTheOldFileIntact) {
  std::string dir = testsupport::makeTempDir("killed");
  std::string path = dir + "/progress.plist";
  Value old = Value::dict({{"第1话", Value::dict({{"imageCount", 20}, {"downloadCOunt", 20}})}});
  ASSERT_TRUE(plist::writeFile(path, old));

  // The write runs in a child so that its death leaves the test alive to look at the file.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The default action of SIGXFSZ kills the writer in the middle of its write.
    std::signal(SIGXFSZ, SIG_DFL);
    // The child may lower the hard limit too, since it ends without needing it back.
    struct rlimit small {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &small);
    Value big = Value::dict({});
    for (int i = 0; i < 2000; ++i) big.set("chapter" + std::to_string(i), Value::dict({{"imageCount", i}}));
    plist::writeFile(path, big);
    // Reached only if the write was not killed. _exit leaves without running the parent's exit
    // handlers or flushing its copied buffers, and the normal exit makes the WIFSIGNALED check
    // below fail.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was expected to die mid-write";
  EXPECT_EQ(plist::readFile(path), old);
}

TEST(PropertyList, StaleTemporaryFilesOfAtomicWritesAreRemovedAndNothingElse) {
  namespace fs = std::filesystem;
  const std::string dir = testsupport::makeTempDir("stale");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
  // Writes a one-byte file and, if aged, sets its time back two hours. The time is set after the
  // write, which would otherwise renew it. A failed ASSERT leaves only this lambda, not the test.
  auto make = [&](const std::string& name, bool aged) {
    ASSERT_TRUE(foundation::writeFileAtomically(dir + "/" + name, std::string("x")));
    if (aged) fs::last_write_time(dir + "/" + name, old);
  };
  make("collectionData.plist.tmp-aB3xY9", true);  // a write killed two hours ago
  make("settings.plist.tmp-000000", true);
  make("detailData_0A.plist.tmp-Zz9aa1", false);  // a write that may still be running
  // From here on nothing may be removed, though all of it except the link itself is old. A
  // temporary name ends in ".tmp-" and exactly six letters or digits, so five, seven, an
  // underscore or a further extension rule a name out.
  make("collectionData.plist", true);
  make("notes.tmp-abcdef.txt", true);
  make("short.tmp-abcde", true);
  make("long.tmp-abcdefg", true);
  make("odd.tmp-abc_de", true);
  // The name fits, but this is a folder, and only files may go.
  fs::create_directories(dir + "/folder.tmp-abcdef");
  fs::last_write_time(dir + "/folder.tmp-abcdef", old);
  fs::create_directories(dir + "/sub");
  make("sub/inner.plist.tmp-abcdef", true);
  // The link's name fits and its target is old, yet both the link and the target must stay.
  fs::create_symlink(dir + "/collectionData.plist", dir + "/link.tmp-abcdef");

  // The two are the aged collectionData and settings temporaries. The one in "sub" has a fitting
  // name and age, but subfolders are not searched.
  EXPECT_EQ(foundation::removeStaleTemporaryFiles(dir), 2);
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"collectionData.plist", "detailData_0A.plist.tmp-Zz9aa1",
                                                    "folder.tmp-abcdef", "link.tmp-abcdef", "long.tmp-abcdefg",
                                                    "notes.tmp-abcdef.txt", "odd.tmp-abc_de", "short.tmp-abcde",
                                                    "sub"}));
  EXPECT_TRUE(foundation::fileExists(dir + "/sub/inner.plist.tmp-abcdef"));
  EXPECT_EQ(foundation::readFileBytes(dir + "/collectionData.plist"), (Bytes{'x'}));
  EXPECT_EQ(foundation::removeStaleTemporaryFiles(dir + "/missing"), 0);
}

TEST(PropertyList, FileHelpers) {
  std::string dir = testsupport::makeTempDir("files");
  std::string nested = dir + "/a/b/c";
  // The second call finds the whole path in place and must still report success.
  EXPECT_TRUE(foundation::createDirectories(nested));
  EXPECT_TRUE(foundation::createDirectories(nested));
  // Writing does not create the parent folders, so callers have to call createDirectories first.
  EXPECT_FALSE(foundation::writeFileAtomically(dir + "/no/such/folder/file", std::string("x")));
  ASSERT_TRUE(foundation::writeFileAtomically(nested + "/f", std::string("12345")));
  EXPECT_TRUE(foundation::fileExists(nested + "/f"));
  EXPECT_EQ(foundation::readFileBytes(nested + "/f"), (Bytes{'1', '2', '3', '4', '5'}));
  // Five bytes against a limit of four give no value at all, not the first four bytes.
  EXPECT_FALSE(foundation::readFileBytes(nested + "/f", 4).has_value()) << "larger than the limit";
  EXPECT_FALSE(foundation::readFileBytes(nested).has_value()) << "a folder is not a file";
  EXPECT_TRUE(foundation::removeFile(nested + "/f"));
  EXPECT_FALSE(foundation::fileExists(nested + "/f"));
  EXPECT_FALSE(foundation::removeFile(nested + "/f"));
}
