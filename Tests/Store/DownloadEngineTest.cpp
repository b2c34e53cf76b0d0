// The resumable downloader against the demo site (cut-off bodies, error
// statuses, delays) and a loopback server that ignores ranges.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Src/Site/DownloadEngine.h"
#include "Tests/Store/RawServer.h"
#include "Tools/DemoSite/DemoSite.h"

namespace fs = std::filesystem;
using foundation::Value;

namespace {

// Keeps the engine's reports in the order they arrive. Its vectors need no lock, because the
// reports come on the main thread, the same one that turns the run loop and reads them.
struct Recorder : DownloadEngineDelegate {
  std::vector<Value> finished;
  std::vector<long> failedStatuses;
  void downloadFailed(const net::HttpRequest&, const net::HttpResponse& response) override {
    failedStatuses.push_back(response.status);
  }
  void downloadFinished(const Value& userInfo) override { finished.push_back(userInfo); }
  std::size_t calls() const { return finished.size() + failedStatuses.size(); }
};

struct Bar : DownloadProgressDelegate {
  std::vector<float> values;
  void setProgress(float p) override { values.push_back(p); }
};

std::string fileText(const std::string& path) {
  auto bytes = foundation::readFileBytes(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
}

// The engine hands this dictionary back in downloadFinished, and its id also names the recorded
// size: idInfo("r1") belongs to the default "RequestId_r1". pauseOneDownLoad takes the bare id.
Value idInfo(const std::string& id) { return Value::dict({{"DownloadEngineRequestId", id}}); }

// Gives each test a server, an engine and a recorder of its own. A test plants a fault or a
// partial file, starts downloads and then turns the main run loop in waitForCalls, because the
// transfers run on a queue thread while their reports wait for the main one.
class DownloadEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site.start());
    engine = std::make_unique<DownloadEngine>();
    engine->setDelegate(recorder);
  }
  void TearDown() override {
    engine.reset();
    site.stop();
  }
  // The delegate is called on the main thread: turn the run loop until it was.
  void waitForCalls(std::size_t n) {
    // n is the total since the test began, not the number of new calls: a second attempt after one
    // failure waits for 2. The assertion leaves only this helper when it times out, so the tests
    // check the list sizes again before they index.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return recorder->calls() >= n; }, 10))
        << "expected " << n << " delegate calls, got " << recorder->calls();
  }
  std::string imagePath(int chapter, int page = 0) const {
    return site.catalog().comics[0].chapters[static_cast<std::size_t>(chapter)].imagePaths()[static_cast<std::size_t>(page)];
  }
  std::string destination(const std::string& name) const { return DownloadEngine::getDownloadPath(10) + name; }

  demosite::Server site;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::unique_ptr<DownloadEngine> engine;
};

TEST_F(DownloadEngineTest, ResumesACutOffDownloadToAnIdenticalFile) {
  const std::string path = imagePath(0);
  const std::string url = site.root() + path;
  const std::string content = site.contentFor(path);
  ASSERT_GT(content.size(), 1000u);
  const long half = static_cast<long>(content.size() / 2);
  const std::string dest = destination("resumed.jpg");
  const std::string partial = engine->temporaryPathFor(url, dest);
  auto bar = std::make_shared<Bar>();

  demosite::Fault cut;
  cut.cutBodyAt = half;
  site.setFault(path, cut);
  engine->downLoadFileWithUrl(url, bar, dest, idInfo("r1"));
  waitForCalls(1);
  ASSERT_EQ(recorder->failedStatuses.size(), 1u);
  // The bytes before the cut must survive the failure exactly, because the second attempt fetches
  // only the rest and puts it behind them.
  EXPECT_EQ(fileText(partial), content.substr(0, static_cast<std::size_t>(half)));
  EXPECT_FALSE(fs::exists(dest));
  // The recorded size is that of the whole file in units of 1024 * 1024 bytes, although half of it
  // arrived: 3145728 bytes would be stored as 3.0.
  EXPECT_DOUBLE_EQ(foundation::UserDefaults::standard().doubleForKey("RequestId_r1"),
                   static_cast<double>(content.size()) / 1024 / 1024);

  site.clearFaults();
  // Emptied so that requests()[0] below is the resuming request and not the one that was cut.
  site.clearLog();
  engine->downLoadFileWithUrl(url, bar, dest, idInfo("r1"));
  waitForCalls(2);
  ASSERT_EQ(recorder->finished.size(), 1u);
  EXPECT_EQ(recorder->finished[0], idInfo("r1"));
  EXPECT_EQ(fileText(dest), content);
  EXPECT_FALSE(fs::exists(partial));
  ASSERT_EQ(site.requests().size(), 1u);
  // Offsets count from 0, so the length of the partial file is the offset of the first missing
  // byte: with 2500 bytes on disk the header is "bytes=2500-".
  EXPECT_EQ(site.requests()[0].header("range"), "bytes=" + std::to_string(half) + "-");
  foundation::RunLoop::main().drain();
  ASSERT_FALSE(bar->values.empty());
  EXPECT_FLOAT_EQ(bar->values.back(), 1.0f);
}

TEST_F(DownloadEngineTest, AFullAnswerToARangeRequestReplacesThePartialFile) {
  const std::string body(5000, 'F');
  RawServer ignoresRanges([&](const httplib::Request&, httplib::Response& res) {
    // Sent in chunks, the answer is left whole by the library's own range
    // handling: a server that ignores "Range".
    res.status = 200;
    // The library calls the provider again with the offset moved on by what was written: at 0 the
    // 5000 bytes go out, at 5000 done() ends the answer. body is declared before the server and so
    // outlives the handler that refers to it.
    res.set_chunked_content_provider("application/octet-stream", [&](std::size_t offset, httplib::DataSink& sink) {
      if (offset < body.size()) {
        sink.write(body.data() + offset, body.size() - offset);
      } else {
        sink.done();
      }
      return true;
    });
  });
  const std::string url = ignoresRanges.url("/files/book.bin");
  const std::string dest = destination("book.bin");
  // Seven bytes, hence the "bytes=7-" expected below. None of them is an "F", so a file that was
  // appended to instead of replaced would differ from the body at once, and be 5007 bytes long.
  ASSERT_TRUE(foundation::writeFileAtomically(engine->temporaryPathFor(url, dest), std::string("GARBAGE")));
  // A size recorded before stays.
  foundation::UserDefaults::standard().setDouble("RequestId_kept", 5.0);

  engine->downLoadFileWithUrl(url, {}, dest, idInfo("kept"));
  waitForCalls(1);
  ASSERT_EQ(recorder->finished.size(), 1u);
  EXPECT_EQ(ignoresRanges.ranges(), std::vector<std::string>{"bytes=7-"});
  EXPECT_EQ(fileText(dest), body);
  EXPECT_DOUBLE_EQ(foundation::UserDefaults::standard().doubleForKey("RequestId_kept"), 5.0);
}

TEST_F(DownloadEngineTest, AnErrorAnswerTouchesNeitherThePartialFileNorTheDestination) {
  const std::string path = imagePath(0, 1);
  const std::string url = site.root() + path;
  const std::string dest = destination("error.jpg");
  const std::string partial = engine->temporaryPathFor(url, dest);
  ASSERT_TRUE(foundation::writeFileAtomically(partial, std::string("PART")));
  demosite::Fault missing;
  missing.status = 404;
  site.setFault(path, missing);

  engine->downLoadFileWithUrl(url, {}, dest, idInfo("e1"));
  waitForCalls(1);
  // The error status is reported, but the body that came with it must not be appended: those bytes
  // would sit in the middle of the picture after a later resume.
  EXPECT_EQ(recorder->failedStatuses, std::vector<long>{404});
  EXPECT_EQ(fileText(partial), "PART");
  EXPECT_FALSE(fs::exists(dest));
  // A key that was never set reads as 0.0. The id is used by this test alone, since the defaults
  // store is shared by the tests and a size under another id could remain.
  EXPECT_EQ(foundation::UserDefaults::standard().doubleForKey("RequestId_e1"), 0.0);
}

TEST_F(DownloadEngineTest, APartialFileThatCannotBeContinuedStartsAgain) {
  const std::string path = imagePath(0, 2);
  const std::string url = site.root() + path;
  const std::string content = site.contentFor(path);
  const std::string dest = destination("again.jpg");
  // Longer than the file itself: the server refuses the range.
  ASSERT_TRUE(foundation::writeFileAtomically(engine->temporaryPathFor(url, dest), content + "tail"));

  engine->downLoadFileWithUrl(url, {}, dest, idInfo("a1"));
  waitForCalls(1);
  // One report for the whole call: the engine answers the refused range by fetching from the start
  // itself, without a failure in between.
  ASSERT_EQ(recorder->finished.size(), 1u);
  EXPECT_EQ(fileText(dest), content);
}

TEST_F(DownloadEngineTest, DownloadsEndingInTheSameFileNameKeepTheirOwnPartialFiles) {
  // Two chapters' first pages share their file name ("…/001.jpg"), and so do
  // the two destinations.
  const std::string pathA = imagePath(0);
  const std::string pathB = imagePath(1);
  ASSERT_EQ(fs::path(pathA).filename(), fs::path(pathB).filename());
  const std::string urlA = site.root() + pathA;
  const std::string urlB = site.root() + pathB;
  const std::string destA = DownloadEngine::getDownloadPath(10) + "001.jpg";
  const std::string destB = DownloadEngine::getDownloadPath(11) + "001.jpg";
  const std::string contentA = site.contentFor(pathA);
  const std::string contentB = site.contentFor(pathB);
  ASSERT_NE(contentA, contentB);
  EXPECT_NE(engine->temporaryPathFor(urlA, destA), engine->temporaryPathFor(urlB, destB));

  demosite::Fault cut;
  cut.cutBodyAt = 300;
  site.setFault("imgs/*", cut);
  engine->downLoadFileWithUrl(urlA, {}, destA, idInfo("A"));
  engine->downLoadFileWithUrl(urlB, {}, destB, idInfo("B"));
  waitForCalls(2);
  EXPECT_EQ(fileText(engine->temporaryPathFor(urlA, destA)), contentA.substr(0, 300));
  EXPECT_EQ(fileText(engine->temporaryPathFor(urlB, destB)), contentB.substr(0, 300));

  site.clearFaults();
  engine->downLoadFileWithUrl(urlA, {}, destA, idInfo("A"));
  engine->downLoadFileWithUrl(urlB, {}, destB, idInfo("B"));
  waitForCalls(4);
  // The finish reports come in the order of the calls, as one queue thread works them off. The
  // wait above is for 4 because the two failures still count.
  EXPECT_EQ(recorder->finished, (std::vector<Value>{idInfo("A"), idInfo("B")}));
  EXPECT_EQ(fileText(destA), contentA);
  EXPECT_EQ(fileText(destB), contentB);
}

TEST_F(DownloadEngineTest, APausedDownloadCallsNobodyAndKeepsItsPartialFile) {
  const std::string slowPath = imagePath(2);
  const std::string slowUrl = site.root() + slowPath;
  const std::string slowDest = destination("slow.jpg");
  const std::string partial = engine->temporaryPathFor(slowUrl, slowDest);
  ASSERT_TRUE(foundation::writeFileAtomically(partial, std::string("KEEP")));
  demosite::Fault held;
  held.held = true;
  site.setFault(slowPath, held);

  engine->downLoadFileWithUrl(slowUrl, {}, slowDest, idInfo("slow"));
  engine->downLoadFileWithUrl(site.root() + imagePath(3), {}, destination("fast.jpg"), idInfo("fast"));
  // Paused while its answer is under way; the answer comes only after.
  for (int i = 0; i < 10000 && site.heldCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(site.heldCount(), 1);
  // The pause must come before releaseHeld: the other way round the slow file could be finished
  // before it is paused.
  engine->pauseOneDownLoad("slow");
  site.releaseHeld();
  waitForCalls(1);
  // One queue thread: the paused download has ended before the next one did.
  foundation::RunLoop::main().drain();
  EXPECT_EQ(recorder->finished, std::vector<Value>{idInfo("fast")});
  EXPECT_TRUE(recorder->failedStatuses.empty());
  EXPECT_EQ(fileText(partial), "KEEP");
  EXPECT_FALSE(fs::exists(slowDest));
}

TEST_F(DownloadEngineTest, AReleasedEngineCallsNobody) {
  const std::string dest = destination("released.jpg");
  engine->downLoadFileWithUrl(site.root() + imagePath(4), {}, dest, idInfo("gone"));
  // The file arrives on the queue thread; its report then waits for the main
  // thread, which is not turning. The engine goes meanwhile.
  for (int i = 0; i < 500 && !fs::exists(dest); ++i) foundation::sleepForSeconds(0.01);
  // The file on disk shows that the transfer is over. waitForCalls cannot be used for that, as it
  // would turn the run loop and deliver the report.
  ASSERT_TRUE(fs::exists(dest));
  engine.reset();
  foundation::RunLoop::main().drain();
  EXPECT_EQ(recorder->calls(), 0u);
}

TEST(DownloadPaths, FoldersByKind) {
  const std::string documents = foundation::folders::documents();
  struct Case {
    int kind;
    const char* folder;
  } cases[] = {{10, "Picture/"}, {11, "Book/"}, {0, "Default/"}, {12, "Default/"}};
  // Only 10 and 11 have folders of their own here; the other kinds tried, 0 and 12, fall to
  // "Default/".
  for (const Case& c : cases) {
    const std::string path = DownloadEngine::getDownloadPath(c.kind);
    EXPECT_EQ(path, documents + "/" + c.folder);
    // The folder must exist once its path is handed out, because callers append a file name and
    // write there.
    EXPECT_TRUE(fs::is_directory(path));
  }
  DownloadEngine engine;
  EXPECT_EQ(engine.fileTmpPath(), documents + "/temp/");
  EXPECT_TRUE(fs::is_directory(engine.fileTmpPath()));
}

}  // namespace
