#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "Platform/Foundation/PropertyList.h"
#include "Tests/Support/TempFolders.h"

using foundation::Bytes;
using foundation::Value;
namespace plist = foundation::plist;

namespace {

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

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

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

TEST(PropertyList, FailedWriteLeavesTheOldFileIntact) {
  std::string dir = testsupport::makeTempDir("failed");
  std::string path = dir + "/collection.plist";
  Value old = Value::array({Value::dict({{"url", "old"}})});
  ASSERT_TRUE(plist::writeFile(path, old));

  // A file-size limit makes the write fail part way, even for root.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Value big = Value::array({});
  for (int i = 0; i < 2000; ++i) big.append(Value::dict({{"url", "comic/" + std::to_string(i)}}));
  bool wrote = plist::writeFile(path, big);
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

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The default action of SIGXFSZ kills the writer in the middle of its write.
    std::signal(SIGXFSZ, SIG_DFL);
    struct rlimit small {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &small);
    Value big = Value::dict({});
    for (int i = 0; i < 2000; ++i) big.set("chapter" + std::to_string(i), Value::dict({{"imageCount", i}}));
    plist::writeFile(path, big);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was expected to die mid-write";
  EXPECT_EQ(plist::readFile(path), old);
}

TEST(PropertyList, FileHelpers) {
  std::string dir = testsupport::makeTempDir("files");
  std::string nested = dir + "/a/b/c";
  EXPECT_TRUE(foundation::createDirectories(nested));
  EXPECT_TRUE(foundation::createDirectories(nested));
  EXPECT_FALSE(foundation::writeFileAtomically(dir + "/no/such/folder/file", std::string("x")));
  ASSERT_TRUE(foundation::writeFileAtomically(nested + "/f", std::string("12345")));
  EXPECT_TRUE(foundation::fileExists(nested + "/f"));
  EXPECT_EQ(foundation::readFileBytes(nested + "/f"), (Bytes{'1', '2', '3', '4', '5'}));
  EXPECT_FALSE(foundation::readFileBytes(nested + "/f", 4).has_value()) << "larger than the limit";
  EXPECT_FALSE(foundation::readFileBytes(nested).has_value()) << "a folder is not a file";
  EXPECT_TRUE(foundation::removeFile(nested + "/f"));
  EXPECT_FALSE(foundation::fileExists(nested + "/f"));
  EXPECT_FALSE(foundation::removeFile(nested + "/f"));
}
