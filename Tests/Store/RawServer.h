#pragma once
// A loopback HTTP server of the tests' own for answers the demo site never
// gives (a feed in CDATA or as an HTML page, a server that ignores ranges):
// one handler for every GET, the requests it saw kept for the checks.

#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RawServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit RawServer(Handler handler) : handler_(std::move(handler)) {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ranges_.push_back(req.get_header_value("Range"));
      }
      handler_(req, res);
    });
    // One request a connection: a kept-alive connection would hold stop() up
    // until its read time-out.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~RawServer() {
    // stop() before the accept loop runs would leave it running for ever.
    while (!server_.is_running()) std::this_thread::yield();
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The "Range" field of every request so far ("" when it had none).
  std::vector<std::string> ranges() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ranges_;
  }

 private:
  Handler handler_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> ranges_;
};
