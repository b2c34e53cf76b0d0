// The demo site as a server: bad requests get errors and the site keeps
// serving, the log records what was asked, faults hit only what they name,
// stop() is prompt, and the demo-site command serves until it is signalled.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "Platform/Net/HttpClient.h"
#include "Tools/DemoSite/DemoSite.h"

namespace {

// Sends raw bytes and returns the head of the server's answer.
std::string rawExchange(int port, const std::string& bytes) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // A failure gives an empty answer, which then fails the caller's search for a status code.
  if (fd < 0) return {};
  // Without a receive limit a server that kept silent would hang the test. After 5 s recv fails,
  // the loop below ends and whatever has arrived is returned.
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string out;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::size_t sent = 0;
    // send may take fewer bytes than offered, which is to be expected with the 2 MiB body, so the
    // rest is offered again from where it stopped.
    while (sent < bytes.size()) {
      // The server may refuse a large request and close while bytes are still being sent.
      // MSG_NOSIGNAL turns that into an error result instead of a SIGPIPE that would end the test
      // program. The loop then stops and the answer is still read.
      ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    char buf[4096];
    // The status line and the header fields are all these checks need.
    for (ssize_t n; out.find("\r\n\r\n") == std::string::npos && (n = recv(fd, buf, sizeof buf, 0)) > 0;)
      out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return out;
}

// Without a line end, find gives npos and substr returns the whole text, so failure messages show
// what did arrive.
std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// GoogleTest builds a new fixture object for each test, so every test has its own server with an
// empty log and no faults. The server must be started before its root or ports are used; when the
// ASSERT in SetUp fails, the test body is not run.
class DemoSiteServer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(site.start()); }
  // root() ends in a slash, so paths are passed without a leading one: "top/" is logged as
  // "/top/".
  net::HttpResponse fetch(const std::string& path) { return net::HttpClient::shared().get(site.root() + path); }
  demosite::Server site;
};

TEST_F(DemoSiteServer, BadRequestsGetErrorsAndTheSiteGoesOn) {
  int port = site.ports().at(0);
  // The huge body really is sent, all 2 × 1024 × 1024 = 2097152 bytes that its Content-Length
  // announces.
  struct Case {
    const char* what;
    std::string bytes;
    const char* status;
  } cases[] = {
      {"garbage", "NONSENSE\r\n\r\n", "400"},
      {"no version", "GET /top/\r\n\r\n", "400"},
      {"huge address", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "414"},
      {"huge body", "POST /comic/s.aspx HTTP/1.1\r\nHost: x\r\nContent-Length: 2097152\r\n\r\n" +
                        std::string(2097152, 'x'),
       "413"},
      {"unknown path", "GET /nothing/here HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "404"},
      {"bad version", "GET /top/ HTTP/9.9\r\nHost: x\r\n\r\n", "400"},
  };
  for (const auto& c : cases) {
    std::string answer = rawExchange(port, c.bytes);
    // The code is looked for in the status line alone, so digits elsewhere in the answer can't
    // satisfy the check.
    EXPECT_NE(statusLine(answer).find(c.status), std::string::npos) << c.what << ": " << statusLine(answer);
  }
  auto unknown = fetch("nothing/here");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_NE(unknown.header("content-type").find("text/html"), std::string::npos);
  EXPECT_NE(unknown.bodyText().find("404"), std::string::npos);
  EXPECT_EQ(fetch("top/").status, 200);
}

TEST_F(DemoSiteServer, LogRecordsWhatWasAskedAndWhen) {
  ASSERT_TRUE(fetch("top/?a=1").ok());
  ASSERT_TRUE(fetch("comicupdate/").ok());
  auto log = site.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].path, "/top/");
  EXPECT_EQ(log[0].query, "a=1");
  EXPECT_EQ(log[1].path, "/comicupdate/");
  // Two quick requests may get the same clock reading, hence "not later" rather than "earlier".
  EXPECT_LE(log[0].time, log[1].time);
  EXPECT_GE(log[0].time, 0.0);
  EXPECT_EQ(log[0].port, site.ports()[0]);
  site.clearLog();
  EXPECT_TRUE(site.requests().empty());
}

TEST_F(DemoSiteServer, FaultsHitOnlyTheirPatternAndPort) {
  const auto& ch = site.catalog().comics[2].chapters[0];
  std::string image = ch.imagePaths()[0];
  demosite::Fault missing;
  missing.status = 404;
  // Pattern and port must both match: the same image path is asked for on all three hosts, and
  // just the one on the second port answers 404.
  missing.port = site.ports()[1];
  site.setFault("imgs/*", missing);
  auto hosts = site.imageHosts();
  EXPECT_EQ(net::HttpClient::shared().get(hosts[0] + image).status, 200);
  EXPECT_EQ(net::HttpClient::shared().get(hosts[1] + image).status, 404);
  EXPECT_EQ(net::HttpClient::shared().get(hosts[2] + image).status, 200);

  demosite::Fault broken;
  broken.status = 500;
  site.setFault("manhua/*/c*.html", broken);
  EXPECT_EQ(fetch(ch.path).status, 500);
  EXPECT_EQ(fetch(site.catalog().comics[2].detailPath).status, 200);
  // A replaced body is a complete answer: the page cut short, but whole.
  std::string detail = site.contentFor(site.catalog().comics[2].detailPath);
  demosite::Fault shortened;
  // Only the body is set, so the status stays 200. The marker has to occur in the detail page;
  // otherwise find gives npos and the body would not be shortened at all.
  shortened.body = detail.substr(0, detail.find("<div class=\"cInfoArea\">"));
  site.setFault(site.catalog().comics[2].detailPath, shortened);
  auto r = fetch(site.catalog().comics[2].detailPath);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.bodyText(), shortened.body);

  site.clearFaults();
  EXPECT_EQ(fetch(ch.path).status, 200);
  EXPECT_EQ(net::HttpClient::shared().get(hosts[1] + image).status, 200);
}

TEST_F(DemoSiteServer, StopCutsAWaitingAnswerShort) {
  demosite::Fault slow;
  // Far beyond the 10 s allowed below, so a stop() that waited for the pending answer to finish
  // would be noticed.
  slow.delaySeconds = 60;
  site.setFault("top/", slow);
  std::string address = site.root() + "top/";  // read before stop() changes the ports
  // The thread holds its own copy of the address. The loop after it waits until the request is in
  // the log, which makes sure that stop() meets an answer still pending.
  std::thread waiting([address] { net::HttpClient::shared().get(address); });
  while (site.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto t0 = std::chrono::steady_clock::now();
  site.stop();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10.0);
  // Must come before the end of the test: destroying a std::thread that is still joinable
  // terminates the program.
  waiting.join();
  EXPECT_FALSE(site.running());
}

TEST(DemoSiteFaultText, ReadsTheCommandLineForm) {
  std::string pattern;
  demosite::Fault f;
  // The form is a pattern, "=", then fields split by commas, each a name with ":" and a value, or
  // a bare flag such as gzip.
  ASSERT_TRUE(demosite::parseFault("imgs/*=status:404,delay:1.5,port:18081", pattern, f));
  EXPECT_EQ(pattern, "imgs/*");
  EXPECT_EQ(f.status, 404);
  EXPECT_EQ(f.delaySeconds, 1.5);
  EXPECT_EQ(f.port, 18081);
  ASSERT_TRUE(demosite::parseFault("top/=gzip,gbk,cut:10,drop:0,trickle:2,redirect:/comicupdate/,cookie:a=b", pattern, f));
  EXPECT_TRUE(f.gzip && f.gbk);
  EXPECT_EQ(f.cutBodyAt, 10);
  EXPECT_EQ(f.dropAfterBytes, 0);
  EXPECT_EQ(f.trickleSeconds, 2);
  EXPECT_EQ(f.redirectTo, "/comicupdate/");
  EXPECT_EQ(f.setCookie, "a=b");
  ASSERT_TRUE(demosite::parseFault("manhua/*=charset:gb2312", pattern, f));
  EXPECT_EQ(f.charset, "gb2312");
  ASSERT_TRUE(demosite::parseFault("manhua/*=header-charset:gbk,drip:0.5", pattern, f));
  EXPECT_EQ(f.headerCharset, "gbk");
  EXPECT_EQ(f.dripSeconds, 0.5);
  // Among the refused forms are a missing pattern or field list, a letter inside a number, a
  // negative delay, a value given to a flag, a comma with nothing after it and a port above 65535.
  const char* bad[] = {"top/=charset:", "", "top/", "=status:404", "top/=", "top/=status:99", "top/=status:4o4", "top/=delay:-1",
                       "top/=gzip:1", "top/=whatever", "top/=status:404,", "top/=port:70000", "top/=redirect:"};
  for (const char* text : bad) EXPECT_FALSE(demosite::parseFault(text, pattern, f)) << text;
}

// The command on three free ports in a row, as a child process.
TEST(DemoSiteCommand, PrintsItsAddressesAndServesUntilSignalled) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Spreads parallel test runs over different ports. Process 1234 starts at 20000 + 8638 = 28638
    // and tries 28735 next. The base stays below 40000, so the ports following it are valid too.
    int base = 20000 + static_cast<int>((getpid() * 7 + attempt * 97) % 20000);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child's standard output becomes the pipe's writing end; the two original descriptors
      // are then no longer needed.
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::string port = std::to_string(base);
      execl(DEMO_SITE_COMMAND, DEMO_SITE_COMMAND, "--port", port.c_str(), "--seed", "3", "--fault",
            "broken/*=status:500,gzip", static_cast<char*>(nullptr));
      // Reached only if execl failed. _exit skips the exit handlers and buffered output copied
      // from the test program, and 127 differs from the 1 accepted below, so a command that can't
      // be run fails the test instead of causing a retry.
      _exit(127);
    }
    // As long as the parent held the writing end open, fgets would never see the end of the output
    // from a child that had quit.
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    char line[256] = {0};
    bool gotLine = std::fgets(line, sizeof line, in) != nullptr;
    std::string rest;
    char more[256];
    // Each read blocks until a line arrives, and the command keeps its output open while serving.
    // The loop therefore relies on enough output following the first line.
    for (int i = 0; gotLine && i < 8 && std::fgets(more, sizeof more, in); ++i) rest += more;
    if (!gotLine) {
      // The ports were taken: try others.
      fclose(in);
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      // Exit status 1 is taken to mean that the ports couldn't be had; anything else is a real
      // failure and ends the test.
      ASSERT_EQ(WEXITSTATUS(status), 1);
      continue;
    }
    std::string root = "http://127.0.0.1:" + std::to_string(base) + "/";
    EXPECT_EQ(std::string(line), root + "\n");
    EXPECT_NE(rest.find(":" + std::to_string(base + 1) + "/"), std::string::npos) << rest;
    auto r = net::HttpClient::shared().get(root + "top/");
    EXPECT_EQ(r.status, 200);
    // The expected page comes from a server object that is never started: the same seed gives the
    // same content.
    EXPECT_EQ(r.bodyText(), demosite::Server({.seed = 3}).contentFor("top/"));
    EXPECT_EQ(net::HttpClient::shared().get(root + "broken/page").status, 500);
    kill(pid, SIGTERM);
    // WIFEXITED is false for a process killed by a signal, so this demands that the command
    // catches SIGTERM and ends by itself with 0.
    int status = 0;
    waitpid(pid, &status, 0);
    // The reading end stays open until the child has gone, so nothing it prints while shutting
    // down meets a closed pipe.
    fclose(in);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(net::HttpClient::shared().get(root + "top/").ok());
    return;
  }
  FAIL() << "no three free ports in a row found";
}

}  // namespace
