// The file cache: MD5 names, the two naming rules and the stored objects, on
// real files in the test's temporary Caches folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Base/ABC.h"
#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/PropertyList.h"
#include "Src/Site/FileHelper.h"
#include "Tests/Support/TempFolders.h"

using foundation::Value;
namespace fs = std::filesystem;

namespace {

// Checks how the cache turns names into paths in the Caches folder, and how objects are written,
// read back and removed under those names. The plain functions keep a simple file name and hash
// addresses and names that could leave the folder; those starting with "s_" hash the name in each
// case and choose between its own suffix and a default one. Writing, reading, testing and removing
// go through the same mapping, so an object is found again only by the name, and for images the
// suffix, it was stored with. The tests work on real files in one folder and therefore use
// distinct names or remove what they wrote. The FileHelper test covers plain path building and
// objects stored under a key inside a file.
std::string caches() { return foundation::folders::caches(); }
// Builds the expected path independently of the code under test. The folder is asked for on each
// call, so nothing stale is kept across folders::reset().
std::string inCaches(const std::string& fileName) { return caches() + "/" + fileName; }

TEST(Md5, DigestsInUpperCaseHex) {
  // The last text needs its explicit length of 8 (3 letters, the NUL, 4 letters); built from the
  // literal alone it would end at the NUL before md5() saw it. Its digest equals that of "abc".
  struct Case {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"漫画", "FE148076937DAF13B422C30E6D4329CA"},                   // UTF-8 bytes
      {std::string("abc\0tail", 8), "900150983CD24FB0D6963F7D28E17F72"},  // up to the first NUL
  };
  for (const Case& c : cases) EXPECT_EQ(ABC::md5(c.text), c.digest) << c.text;
}

// Plain rule: the file name each name is stored under.
TEST(PlainRule, NamesToFiles) {
  // The digest contains neither slash nor dot, so a name built around it is a simple file name and
  // is kept as it is.
  const std::string md5Detail = ABC::md5("/comic/12/");
  struct Case {
    std::string name;
    std::string fileName;
  } cases[] = {
      {"collectionData.plist", "collectionData.plist"},
      {"detailData_" + md5Detail + ".plist", "detailData_" + md5Detail + ".plist"},
      {"noDot", "noDot.data"},
      {"a.b.c", "a.b.c"},
      {"http://h.com/pic/a.jpg", ABC::md5("http://h.com/pic/a.jpg") + ".jpg"},
      // Every address with a scheme is hashed, https too.
      {"https://h.com/pic/a.jpg", ABC::md5("https://h.com/pic/a.jpg") + ".jpg"},
      {"HTTPS://h.com/pic/a.png", ABC::md5("HTTPS://h.com/pic/a.png") + ".png"},
      {"ftp://h.com/a.gz", ABC::md5("ftp://h.com/a.gz") + ".gz"},
      // The extension comes from the last path segment only, when short and
      // alphanumeric.
      {"http://h.com/pic/a", ABC::md5("http://h.com/pic/a") + ".data"},
      {"http://h.com", ABC::md5("http://h.com") + ".data"},
      {"http://h.com/dir.v2/pic", ABC::md5("http://h.com/dir.v2/pic") + ".data"},
      {"http://h.com/a.jpg?w=1.5", ABC::md5("http://h.com/a.jpg?w=1.5") + ".jpg"},
      {"http://h.com/a.jpg#p.2", ABC::md5("http://h.com/a.jpg#p.2") + ".jpg"},
      {"http://h.com/a.tar.gz", ABC::md5("http://h.com/a.tar.gz") + ".gz"},
      {"http://h.com/a.j%20g", ABC::md5("http://h.com/a.j%20g") + ".data"},
      {"http://h.com/a.toolongext", ABC::md5("http://h.com/a.toolongext") + ".data"},
      {"http://h.com/a.", ABC::md5("http://h.com/a.") + ".data"},
      // Names that would lead out of the folder are hashed instead.
      {"../escape.plist", ABC::md5("../escape.plist") + ".plist"},
      {"sub/dir/file.plist", ABC::md5("sub/dir/file.plist") + ".plist"},
      {"..", ABC::md5("..") + ".data"},
      {".", ABC::md5(".") + ".data"},
      {std::string(300, 'x') + ".plist", ABC::md5(std::string(300, 'x') + ".plist") + ".plist"},
  };
  for (const Case& c : cases) {
    const std::string path = ABC::getFilePathWithUrl(c.name);
    EXPECT_EQ(path, inCaches(c.fileName)) << c.name;
    // Not implied by the check above: an expected name that itself held a slash would pass there
    // and fail here.
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(caches())) << c.name;
  }
  // An empty name gives an empty path, not the path of the folder itself.
  EXPECT_EQ(ABC::getFilePathWithUrl(""), "");
}

TEST(ImageRule, NamesToFiles) {
  // The digest covers the full name with its old ending, and only the extension is chosen:
  // "pic/1/001.gif" with default "jpg" is stored as the digest of "pic/1/001.gif" plus ".jpg". A
  // name's own ending is kept just for the four spellings that isNormalSuffix() accepts.
  struct Case {
    std::string name;
    std::string suffix;
    std::string extension;
  } cases[] = {
      {"pic/1/001.jpg", "jpg", "jpg"},
      {"pic/1/001.png", "jpg", "png"},
      {"pic/1/001.PNG", "jpg", "PNG"},
      {"pic/1/001.JPG", "jpg", "JPG"},
      {"pic/1/001.gif", "jpg", "jpg"},
      {"pic/1/001.jpeg", "jpg", "jpg"},
      {"pic/1/001", "jpg", "jpg"},
      {"https://img.h.com/pic/1/001.png", "jpg", "png"},
      {"pic/1/001.gif", "../x", "data"},  // a default suffix is no path either
  };
  for (const Case& c : cases) {
    const std::string path = ABC::s_getFilePathWithUrl(c.name, c.suffix);
    EXPECT_EQ(path, inCaches(ABC::md5(c.name) + "." + c.extension)) << c.name;
    // Both functions must agree, or a file stored through one could not be found through the
    // other.
    EXPECT_EQ(path, ABC::s_getFilePathWithName(c.name, c.suffix));
  }
  EXPECT_EQ(ABC::s_getFilePathWithUrl("", "jpg"), "");
  for (const char* s : {"jpg", "png", "JPG", "PNG"}) EXPECT_TRUE(ABC::isNormalSuffix(s)) << s;
  // The comparison is exact: "JPG" is accepted but "Jpg" is not, and a trailing space is enough to
  // refuse.
  for (const char* s : {"gif", "Jpg", "jpeg", "", "jpg "}) EXPECT_FALSE(ABC::isNormalSuffix(s)) << s;
}

TEST(PlainRule, StoredObjectsRoundTrip) {
  const Value dict = Value::dict({{"url", "/comic/1/"}, {"count", 3}});
  const Value array = Value::array({Value("a"), Value(2), dict});
  // Contains a zero byte in the middle, so the content has to be handled by length and not as a C
  // string.
  const Value bytes = Value(foundation::Bytes{0x89, 'P', 'N', 'G', 0, 1, 2});
  struct Case {
    const char* name;
    Value object;
  } cases[] = {
      {"roundDict.plist", dict},
      {"roundArray.plist", array},
      {"https://h.com/cover/9.jpg", bytes},  // the cover of an https site root
      {"roundBytes", bytes},
  };
  for (const Case& c : cases) {
    // Fatal, because the checks after it mean nothing if the object was not stored.
    ASSERT_TRUE(ABC::writeToFile(c.object, c.name)) << c.name;
    EXPECT_TRUE(ABC::fileExistsWithName(c.name)) << c.name;
    EXPECT_EQ(ABC::readFromFileWithName(c.name), c.object) << c.name;
    EXPECT_TRUE(ABC::removeFileWithName(c.name)) << c.name;
    EXPECT_FALSE(ABC::fileExistsWithName(c.name)) << c.name;
    EXPECT_TRUE(ABC::readFromFileWithName(c.name).isNil()) << c.name;
    // The second removal reports false, so the result tells whether a file was really deleted.
    EXPECT_FALSE(ABC::removeFileWithName(c.name)) << c.name;
  }
}

TEST(PlainRule, RefusesWhatCannotBeStored) {
  EXPECT_FALSE(ABC::writeToFile(Value(), "nil.plist"));
  // A string is a valid value but not a storable top-level object; dictionaries, arrays and bytes
  // are.
  EXPECT_FALSE(ABC::writeToFile(Value("text"), "text.plist"));
  EXPECT_FALSE(ABC::writeToFile(Value::array({}), ""));
  EXPECT_FALSE(ABC::fileExistsWithName("nil.plist"));
  EXPECT_FALSE(ABC::fileExistsWithName(""));
  EXPECT_TRUE(ABC::readFromFileWithName("").isNil());
  EXPECT_FALSE(ABC::removeFileWithName(""));
  // Nothing was written beside the folder either.
  EXPECT_FALSE(fs::exists(fs::path(caches()).parent_path() / "escape.plist"));
  // The write succeeds since the name is hashed into the folder, and the removal below finds the
  // file by the same mapping.
  ASSERT_TRUE(ABC::writeToFile(Value::array({Value(1)}), "../escape.plist"));
  EXPECT_FALSE(fs::exists(fs::path(caches()).parent_path() / "escape.plist"));
  EXPECT_TRUE(ABC::removeFileWithName("../escape.plist"));
}

// A property list cut short reads as no file, and is kept aside where the
// next write cannot destroy it; a picture under the plain rule reads as its
// bytes and stays.
TEST(PlainRule, DamagedFileReadsAsNoneAndIsKeptAside) {
  const std::string half = "<?xml half a pl";
  ASSERT_TRUE(foundation::writeFileAtomically(inCaches("damaged.plist"), half));
  // Reading has a side effect: it moves the broken list to "damaged.plist.damaged". The existence
  // check must therefore come after it.
  EXPECT_TRUE(ABC::readFromFileWithName("damaged.plist").isNil());
  EXPECT_FALSE(ABC::fileExistsWithName("damaged.plist"));
  EXPECT_EQ(foundation::readFileBytes(inCaches("damaged.plist.damaged")), foundation::Bytes(half.begin(), half.end()));

  const std::string cover = "http://127.0.0.1:1/pic/cover.jpg";
  // These bytes are no property list either, but under a picture's name they must come back
  // unchanged and the file must not be set aside.
  const foundation::Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'};
  ASSERT_TRUE(ABC::writeToFile(Value(jpeg), cover));
  EXPECT_EQ(ABC::readFromFileWithName(cover), Value(jpeg));
  EXPECT_TRUE(ABC::fileExistsWithName(cover));
}

TEST(PlainRule, FallsBackToResourceFilesForReadingOnly) {
  const std::string resources = testsupport::makeTempDir("resources");
  setenv("COMIC_RESOURCE_DIR", resources.c_str(), 1);
  // Makes the folders pick up the changed environment variable; it is needed after setting it and
  // again after clearing it.
  foundation::folders::reset();
  const Value shipped = Value::array({Value("shipped")});
  // Written directly, because ABC::writeToFile() stores in the Caches folder and never in the
  // resources.
  ASSERT_TRUE(foundation::plist::writeFile(resources + "/shippedList.plist", shipped));

  EXPECT_TRUE(ABC::fileExistsWithName("shippedList.plist"));
  EXPECT_EQ(ABC::readFromFileWithName("shippedList.plist"), shipped);
  // False although the file can be read: removal looks only in the Caches folder, so shipped files
  // stay.
  EXPECT_FALSE(ABC::removeFileWithName("shippedList.plist"));
  EXPECT_TRUE(fs::exists(resources + "/shippedList.plist"));
  // The image rule has no fallback.
  EXPECT_FALSE(ABC::s_fileExistsWithName("shippedList.plist", "jpg"));

  // A file of the Caches folder wins over the shipped one.
  const Value mine = Value::array({Value("mine")});
  ASSERT_TRUE(ABC::writeToFile(mine, "shippedList.plist"));
  EXPECT_EQ(ABC::readFromFileWithName("shippedList.plist"), mine);
  // Succeeds this time because there is now a copy in the Caches folder; only that copy goes.
  EXPECT_TRUE(ABC::removeFileWithName("shippedList.plist"));

  // Clear the variable first and reset after it, otherwise later tests of the program would still
  // fall back to this folder.
  unsetenv("COMIC_RESOURCE_DIR");
  foundation::folders::reset();
}

TEST(ImageRule, WritesReadsAndRemoves) {
  const std::string name = "pic/7/003.png";
  const foundation::Bytes data{1, 2, 3, 4};
  EXPECT_FALSE(ABC::s_fileExistsWithName(name, "jpg"));
  // The return value alone would not show an empty file left behind, so existence is checked again
  // below.
  EXPECT_FALSE(ABC::s_writeToFile({}, name, "jpg"));  // no data, no file
  EXPECT_FALSE(ABC::s_fileExistsWithName(name, "jpg"));
  ASSERT_TRUE(ABC::s_writeToFile(data, name, "jpg"));
  EXPECT_TRUE(ABC::s_fileExistsWithName(name, "jpg"));
  EXPECT_EQ(ABC::s_readFromFileWithName(name, "jpg"), Value(data));
  // Reads the file directly to show that the image bytes are stored raw, without any wrapping.
  EXPECT_EQ(foundation::readFileBytes(ABC::s_getFilePathWithUrl(name, "jpg")), data);
  EXPECT_TRUE(ABC::s_removeFileWithName(name, "jpg"));
  EXPECT_FALSE(ABC::s_removeFileWithName(name, "jpg"));
  EXPECT_FALSE(ABC::s_writeToFile(data, "", "jpg"));
}

TEST(FileHelper, PathsAndKeyedFiles) {
  EXPECT_EQ(FileHelper::getCachePath("x.bin"), foundation::folders::caches() + "/x.bin");
  EXPECT_EQ(FileHelper::getDocumentDataFilePath("y.bin"), foundation::folders::documents() + "/y.bin");

  const std::string path = FileHelper::getDocumentDataFilePath("keyed.plist");
  // A file that does not exist yet reads as nil, just like an unknown key in an existing file
  // further down.
  EXPECT_TRUE(FileHelper::loadNowObjectFromFile(path, "k").isNil());
  const Value object = Value::dict({{"a", Value::array({Value(1), Value("b")})}});
  ASSERT_TRUE(FileHelper::saveNowObject(object, path, "k"));
  EXPECT_EQ(FileHelper::loadNowObjectFromFile(path, "k"), object);
  EXPECT_TRUE(FileHelper::loadNowObjectFromFile(path, "other").isNil());
  EXPECT_TRUE(FileHelper::DeleteFile(path));
  EXPECT_FALSE(FileHelper::DeleteFile(path));
  // The path is the same as before, so this shows that nothing is remembered from the deleted
  // file.
  EXPECT_TRUE(FileHelper::loadNowObjectFromFile(path, "k").isNil());
}

}  // namespace
