// Speed of the view toolkit. Targets: a full redraw of the phone screen at
// scale 2 within 8 ms on one core; a one-view change redraws only its area;
// a 1500 x 2200 JPEG page shown in a 320 x 430 view decodes at view scale in
// no more time than a full-size decode; an idle loop costs no CPU.
//
// The reader's own path, with line-art JPEG pages of 800 x 1200 and
// 1600 x 2400 written to disk, each beside a bare gdk-pixbuf decode of the
// same file at the reduced scale the page view decodes it at (the largest
// of 1/1, 1/2, 1/4, 1/8 still covering the pixels shown): a page view
// showing the page (file to pixels on screen, one decoding thread, at most
// 1.2 x the bare decode by wall time and by CPU time), one frame of a page
// turn in the reader (at most 2 ms), zooming a page to 2 x (the sharper
// picture on screen within 1.5 x the bare decode at the zoomed page's
// scale). CPU time is the whole process's, over all its threads. The bare
// decode is timed twice: in a loop on one busy thread, and handed to a
// worker and back as the page view's decode is. Run with
// --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true to interleave them.
//
// "bench-ui --reader-run [TURNS]" turns the reader's pages TURNS times (300)
// over 1600 x 2400 pages and over 480 x 720 pages, each run a fresh process,
// the two sizes alternating three times: peak memory at most 1.2 x and CPU
// per turn at most 1.5 x those of the small pages.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Base/ABC.h"
#include "Base/MyImageView.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/Animation.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/ScaledImageCache.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/TestDriver.h"
#include "Platform/UIKit/Window.h"
#include "Src/Reader/ContentViewController.h"
#include "Tools/PageArt/PageArt.h"
#include "Tools/ToolArgs/ToolArgs.h"

using namespace ui;

namespace {

std::shared_ptr<Image> noiseImage(int w, int h, unsigned seed) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  guchar* px = gdk_pixbuf_get_pixels(pb);
  int stride = gdk_pixbuf_get_rowstride(pb);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      guchar* p = px + y * stride + x * 3;
      p[0] = static_cast<guchar>((x * 255) / w);
      p[1] = static_cast<guchar>((y * 255) / h);
      p[2] = static_cast<guchar>(rng() & 255);
    }
  gchar* buf = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pb, &buf, &size, "png", nullptr, nullptr);
  g_object_unref(pb);
  std::string bytes(buf, size);
  g_free(buf);
  return Image::imageWithData(bytes, DecodeOptions{0, 0, 2});
}

// A screen like the category cover grid: background, title bar, a grid of
// covers with captions, a few buttons.
std::shared_ptr<Window> makeScreen() {
  Screen::main().setScale(2);
  auto window = Window::make();
  auto bg = View::make<ImageView>(Rect(0, 0, 320, 480));
  bg->setImage(noiseImage(640, 960, 1));
  window->addSubview(bg);
  auto bar = View::make<ImageView>(Rect(0, 0, 320, 44));
  bar->setImage(noiseImage(640, 88, 2));
  window->addSubview(bar);
  auto title = View::make<Label>(Rect(60, 0, 200, 44));
  title->setText("分类漫画");
  title->setFont(Font::boldSystemFont(20));
  title->setTextAlignment(TextAlignment::Center);
  title->setTextColor(Color::whiteColor());
  window->addSubview(title);
  auto cover = noiseImage(180, 240, 3);
  for (int i = 0; i < 9; ++i) {
    double x = 10 + (i % 3) * 102, y = 54 + (i / 3) * 130;
    auto iv = View::make<ImageView>(Rect(x, y, 96, 100));
    iv->setImage(cover);
    iv->setContentMode(ContentMode::AspectFill);
    iv->setClipsToBounds(true);
    window->addSubview(iv);
    auto cap = View::make<Label>(Rect(x, y + 102, 96, 20));
    cap->setText("海贼王 第" + std::to_string(900 + i) + "话");
    cap->setFont(Font::systemFont(12));
    cap->setTextAlignment(TextAlignment::Center);
    window->addSubview(cap);
  }
  for (int i = 0; i < 4; ++i) {
    auto b = View::make<Button>(Rect(10 + i * 78, 440, 70, 36), ButtonType::RoundedRect);
    b->setTitle(i % 2 ? "上一页" : "下一页");
    window->addSubview(b);
  }
  window->displayAll();
  return window;
}

void BM_FullRedrawPhoneScale2(benchmark::State& state) {
  auto window = makeScreen();
  for (auto _ : state) window->displayAll();
  state.counters["pixels"] = static_cast<double>(window->lastDrawnPixels());
}
BENCHMARK(BM_FullRedrawPhoneScale2)->Unit(benchmark::kMillisecond);

// The same redraw while the start-up ripple runs over the window (its
// early frames, when the old picture is rippled nearly everywhere); its
// reference is the plain full redraw above.
void BM_FullRedrawDuringRipplePhoneScale2(benchmark::State& state) {
  auto window = makeScreen();
  addTransition(window, Transition{TransitionType::Ripple, 1e6});
  for (auto _ : state) window->displayAll();
  state.counters["pixels"] = static_cast<double>(window->lastDrawnPixels());
}
BENCHMARK(BM_FullRedrawDuringRipplePhoneScale2)->Unit(benchmark::kMillisecond);

void BM_OneLabelRedraw(benchmark::State& state) {
  auto window = makeScreen();
  auto label = window->descendantsOfKind<Label>().back();
  int n = 0;
  for (auto _ : state) {
    label->setText("第" + std::to_string(++n % 100) + "页");
    window->displayIfNeeded();
  }
  state.counters["pixels"] = static_cast<double>(window->lastDrawnPixels());
}
BENCHMARK(BM_OneLabelRedraw)->Unit(benchmark::kMicrosecond);

std::string pagePath() {
  static std::string path = [] {
    std::string dir = std::filesystem::temp_directory_path() / ("bench-ui-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string p = dir + "/page.jpg";
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1500, 2200);
    guchar* px = gdk_pixbuf_get_pixels(pb);
    int stride = gdk_pixbuf_get_rowstride(pb);
    // Like a scanned page: paper with a little grain, panel borders, ink
    // strokes and screen-tone areas.
    std::mt19937 rng(7);
    for (int y = 0; y < 2200; ++y)
      for (int x = 0; x < 1500; ++x) {
        int v = 235 + static_cast<int>(rng() % 12);
        bool border = (x % 500 < 6) || (y % 550 < 6);
        bool stroke = ((x * 3 + y * 2) / 9 + (x * x + y) / 4000) % 37 == 0;
        bool tone = (x / 250 + y / 275) % 3 == 0 && ((x / 3 + y / 3) % 2 == 0);
        if (border || stroke) v = 15 + static_cast<int>(rng() % 20);
        else if (tone) v = 120;
        guchar* q = px + y * stride + x * 3;
        q[0] = q[1] = q[2] = static_cast<guchar>(v);
      }
    gdk_pixbuf_save(pb, p.c_str(), "jpeg", nullptr, "quality", "85", nullptr);
    g_object_unref(pb);
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(pagePath()).parent_path()); });
    return p;
  }();
  return path;
}

void BM_PageDecodeFullSize(benchmark::State& state) {
  std::string p = pagePath();
  for (auto _ : state) benchmark::DoNotOptimize(Image::imageWithContentsOfFile(p));
}
BENCHMARK(BM_PageDecodeFullSize)->Unit(benchmark::kMillisecond);

void BM_PageDecodeAtViewScale(benchmark::State& state) {
  std::string p = pagePath();
  // 320 x 430 points at scale 2.
  for (auto _ : state) benchmark::DoNotOptimize(Image::imageWithContentsOfFile(p, DecodeOptions{640, 860, 2}));
}
BENCHMARK(BM_PageDecodeAtViewScale)->Unit(benchmark::kMillisecond);

void BM_PageShownInView(benchmark::State& state) {
  std::string p = pagePath();
  Screen::main().setScale(2);
  auto window = Window::make();
  auto view = View::make<ImageView>(Rect(0, 0, 320, 430));
  view->setContentMode(ContentMode::AspectFit);
  window->addSubview(view);
  for (auto _ : state) {
    view->setImage(Image::imageWithContentsOfFile(p, DecodeOptions{640, 860, 2}));
    window->displayIfNeeded();
  }
}
BENCHMARK(BM_PageShownInView)->Unit(benchmark::kMillisecond);

// ---- the reader's pages ------------------------------------------------------

// A scratch folder for the whole run, holding the caches the reader reads
// its pages from.
const std::string& scratch() {
  static const std::string dir = [] {
    // A run's child processes read the pages their parent wrote.
    const char* inherited = std::getenv("BENCH_UI_SCRATCH");
    std::string d = inherited ? std::string(inherited)
                              : std::string(std::filesystem::temp_directory_path() /
                                            ("bench-ui-pages-" + std::to_string(getpid())));
    setenv("BENCH_UI_SCRATCH", d.c_str(), 1);
    std::filesystem::create_directories(d + "/cache");
    setenv("XDG_CACHE_HOME", (d + "/cache").c_str(), 1);
    return d;
  }();
  return dir;
}

// Pages of a chapter as the reader finds them: files of the file cache.
std::vector<std::string> chapterUrls(int width, int count) {
  std::vector<std::string> urls;
  for (int i = 0; i < count; ++i) urls.push_back("img/bench/" + std::to_string(width) + "/" + std::to_string(i) + ".jpg");
  return urls;
}

std::string pagePathOf(const std::string& url) { return ABC::s_getFilePathWithUrl(url, "jpg"); }

// Writes the pages of a chapter of width x 1.5 width line-art pages, once.
void writeChapter(int width, int count) {
  const auto urls = chapterUrls(width, count);
  for (int i = 0; i < count; ++i) {
    const std::string path = pagePathOf(urls[static_cast<std::size_t>(i)]);
    if (std::filesystem::exists(path)) continue;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!pageart::writePageJpeg(path, width, width * 3 / 2, static_cast<unsigned>(i + 1))) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(1);
    }
  }
}

std::string artPage(int width) {
  scratch();
  writeChapter(width, 1);
  return pagePathOf(chapterUrls(width, 1)[0]);
}

double cpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Every thread of the process: the page views' decoding worker too.
double processCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
double mainThreadCpuSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool waitForDecodes(const std::vector<std::shared_ptr<MyImageView>>& pages) {
  return MyImageView::waitUntilDecoded(pages, 20);
}

// One page view of the reader's page area (318 x 428 points on a phone) on
// its own in a window at scale 2.
struct PageStage {
  std::shared_ptr<Window> window;
  std::shared_ptr<MyImageView> page;
  PageStage() {
    Screen::main().setScale(2);
    window = Window::make();
    page = MyImageView::initWithFrame(Rect(1, 1, 318, 428));
    page->setContentSize({318, 428});
    window->addSubview(page);
    window->displayAll();
  }
  void show(const std::string& path) {
    page->clearImageOfView();
    page->setImgWithImgName(path, false);
    waitForDecodes({page});
    window->displayIfNeeded();
  }
};

// The page view's reduced scale for a page of width x 1.5 width shown in
// the page area at zoom: what the bare decode is measured at.
PixelSize reducedScale(int width, int zoom) {
  const PixelSize page{width, width * 3 / 2};
  const PixelSize shown = DecodeOptions::toFit({318, 428}, 2.0 * zoom).fit(page);
  int denom = 1;
  while (denom < 8 && (page.width + 2 * denom - 1) / (2 * denom) >= shown.width &&
         (page.height + 2 * denom - 1) / (2 * denom) >= shown.height)
    denom *= 2;
  return {(page.width + denom - 1) / denom, (page.height + denom - 1) / denom};
}

GdkPixbuf* bareDecode(const std::string& path, PixelSize size) {
  return gdk_pixbuf_new_from_file_at_size(path.c_str(), size.width, size.height, nullptr);
}

// range(1): the zoom whose reduced scale is decoded at (1, the page shown;
// 2, the page zoomed to 2 x).
void BM_BareDecode(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const std::string path = artPage(width);
  const PixelSize size = reducedScale(width, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    GdkPixbuf* pixbuf = bareDecode(path, size);
    if (!pixbuf) state.SkipWithError("no decode");
    benchmark::DoNotOptimize(pixbuf);
    if (pixbuf) g_object_unref(pixbuf);
  }
  state.counters["KB"] = static_cast<double>(std::filesystem::file_size(path)) / 1024;
  state.counters["px_w"] = size.width;
}

// The same decode handed to a worker and its picture handed back, as the
// page view's is: the decode then runs on a thread that was asleep, on
// whichever core it wakes on, not in a loop that keeps one core busy.
void BM_BareDecodeOnWorker(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const std::string path = artPage(width);
  const PixelSize size = reducedScale(width, 1);
  foundation::OperationQueue queue("bench.decode");
  for (auto _ : state) {
    bool back = false;
    queue.addOperation([&] {
      GdkPixbuf* pixbuf = bareDecode(path, size);
      foundation::RunLoop::main().performOnMain([&back, pixbuf] {
        if (pixbuf) g_object_unref(pixbuf);
        back = true;
      }, false);
    });
    foundation::RunLoop::main().runUntil([&] { return back; }, 20);
  }
}

// File on disk to pixels on screen: the header read, the decode on the
// worker at the page's pixels, the hand-back and the window's drawing.
void BM_PageViewShowsPage(benchmark::State& state) {
  const std::string path = artPage(static_cast<int>(state.range(0)));
  PageStage stage;
  const auto scaledBefore = scaledImagePaintCount();
  for (auto _ : state) stage.show(path);
  // Pictures drawn through a resampled copy rather than as they are.
  state.counters["scaled"] = benchmark::Counter(static_cast<double>(scaledImagePaintCount() - scaledBefore),
                                                benchmark::Counter::kAvgIterations);
  auto picture = stage.page->imageView()->image();
  state.counters["px_w"] = picture ? picture->pixelSize().width : 0;
  state.counters["px_h"] = picture ? picture->pixelSize().height : 0;
}

// Zooming a page at rest to 2 x until the sharper picture is on screen;
// cpu_ms is the process's CPU over the same span.
void BM_PageViewZoom2x(benchmark::State& state) {
  const std::string path = artPage(static_cast<int>(state.range(0)));
  PageStage stage;
  stage.show(path);
  double cpu = 0;
  for (auto _ : state) {
    const double start = wallSeconds(), startCpu = processCpuSeconds();
    stage.page->setZoomScale(2);
    stage.page->scrollViewDidEndZooming(*stage.page, stage.page->imageView(), 2);
    waitForDecodes({stage.page});
    stage.window->displayIfNeeded();
    state.SetIterationTime(wallSeconds() - start);
    cpu += processCpuSeconds() - startCpu;
    stage.page->setZoomScale(1);
    stage.page->scrollViewDidEndZooming(*stage.page, stage.page->imageView(), 1);
    stage.window->displayIfNeeded();
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
  stage.page->setZoomScale(2);
  stage.page->scrollViewDidEndZooming(*stage.page, stage.page->imageView(), 2);
  waitForDecodes({stage.page});
  auto picture = stage.page->imageView()->image();
  state.counters["px_w"] = picture ? picture->pixelSize().width : 0;
}

// The reader on its own in a window on a virtual clock, with a chapter of
// pages of one size; turns go forward to the end and back.
struct ReaderStage {
  std::shared_ptr<Window> window;
  std::unique_ptr<TestDriver> driver;
  std::shared_ptr<ContentViewController> reader;
  int direction = 1;
  int frames = 0;
  double frameWall = 0, frameCpu = 0, frameMainCpu = 0;
  double slowestFrame = 0;

  ReaderStage(int width, int pages) {
    scratch();
    writeChapter(width, pages);
    Screen::main().setScale(2);
    window = Window::make();
    driver = std::make_unique<TestDriver>(window);
    reader = std::make_shared<ContentViewController>();
    reader->setImgUrls(chapterUrls(width, pages), "comic/bench/", "bench", 0, 0);
    window->addSubview(reader->view());
    settle();
    driver->advance(2.5);  // the opening hint fades
  }
  void settle() {
    waitForDecodes({reader->preImgView(), reader->midImgView(), reader->nextImgView()});
    window->displayIfNeeded();
  }
  // One turn as a tap on a side makes it: the strip slides for 0.3 s, drawn
  // frame by frame; each frame's wall time, the process's CPU and the main
  // thread's are counted.
  void turn() {
    const int count = reader->imageCount();
    if (reader->currentPage() + direction < 0 || reader->currentPage() + direction >= count) direction = -direction;
    reader->gotoPage(reader->currentPage() + direction);
    for (int i = 0; i < 24; ++i) {
      const double start = wallSeconds(), cpu = processCpuSeconds(), mainCpu = mainThreadCpuSeconds();
      driver->advance(1.0 / 60);
      const double spent = wallSeconds() - start;
      frameWall += spent;
      frameCpu += processCpuSeconds() - cpu;
      frameMainCpu += mainThreadCpuSeconds() - mainCpu;
      slowestFrame = std::max(slowestFrame, spent);
      ++frames;
    }
    settle();
  }
};

void BM_ReaderTurnFrame(benchmark::State& state) {
  ReaderStage stage(static_cast<int>(state.range(0)), 6);
  const auto scaledBefore = scaledImagePaintCount();
  int turns = 0, frames = 0;
  double cpu = 0, mainCpu = 0;
  for (auto _ : state) {
    stage.turn();
    state.SetIterationTime(stage.frameWall / stage.frames);
    cpu += stage.frameCpu;
    mainCpu += stage.frameMainCpu;
    frames += stage.frames;
    stage.frameWall = stage.frameCpu = stage.frameMainCpu = 0;
    stage.frames = 0;
    ++turns;
  }
  state.counters["scaled_per_turn"] =
      turns ? static_cast<double>(scaledImagePaintCount() - scaledBefore) / turns : 0;
  state.counters["slowest_ms"] = stage.slowestFrame * 1000;
  state.counters["cpu_ms"] = frames ? cpu * 1000 / frames : 0;
  state.counters["main_cpu_ms"] = frames ? mainCpu * 1000 / frames : 0;
}

// The parts of showing a page, each on its own: the decode at the page's
// pixels, and the shrink of a full-size picture to them.
void BM_PageDecodeAtShownSize(benchmark::State& state) {
  const std::string path = artPage(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Image::imageWithContentsOfFile(path, DecodeOptions{571, 856, 2}));
}

void BM_PageShrinkToShownSize(benchmark::State& state) {
  const std::string path = artPage(static_cast<int>(state.range(0)));
  auto full = Image::imageWithContentsOfFile(path);
  if (!full) return state.SkipWithError("no decode");
  const int w = static_cast<int>(state.range(0)) * 1142 / 1600;
  for (auto _ : state) {
    cairo_surface_t* s = scaleSurface(full->frameSurface(0), full->pixelSize(), {w, w * 3 / 2});
    benchmark::DoNotOptimize(s);
    cairo_surface_destroy(s);
  }
}

void inMillisecondsWithMin(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond);
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}
// The page's width.
void pageArgs(benchmark::internal::Benchmark* b) {
  b->Arg(800)->Arg(1600);
  inMillisecondsWithMin(b);
}
// The page's width and the zoom.
void bareDecodeArgs(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{800, 1600}, {1, 2}});
  inMillisecondsWithMin(b);
}
BENCHMARK(BM_BareDecode)->Apply(bareDecodeArgs)->MeasureProcessCPUTime();
BENCHMARK(BM_BareDecodeOnWorker)->Apply(pageArgs)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PageDecodeAtShownSize)->Apply(pageArgs)->MeasureProcessCPUTime();
BENCHMARK(BM_PageShrinkToShownSize)->Apply(pageArgs)->MeasureProcessCPUTime();
BENCHMARK(BM_PageViewShowsPage)->Apply(pageArgs)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PageViewZoom2x)->Apply(pageArgs)->UseManualTime();
BENCHMARK(BM_ReaderTurnFrame)->Apply(pageArgs)->UseManualTime()->Iterations(20);

// ---- a reader run of many turns, one process per run -------------------------

// The child: turns and reports its own CPU per turn; the parent reads its
// peak memory from wait4.
int readerRunChild(int width, int turns) {
  const double start = wallSeconds();
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  {
    ReaderStage stage(width, 30);
    getrusage(RUSAGE_SELF, &before);  // the chapter's files are written by the parent
    for (int i = 0; i < turns; ++i) stage.turn();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    const double cpu = secs(after.ru_utime) + secs(after.ru_stime) - secs(before.ru_utime) - secs(before.ru_stime);
    std::printf("%d %.6f %.3f %.3f\n", width, cpu / turns, (wallSeconds() - start), stage.slowestFrame * 1000);
  }
  std::fflush(stdout);
  return 0;
}

struct RunResult {
  double maxRssMiB = 0;
  double cpuPerTurnMs = 0;
};

RunResult runChild(const char* self, int width, int turns) {
  const std::string out = scratch() + "/run.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(out.c_str(), "w", stdout)) _exit(2);
    const std::string w = std::to_string(width), t = std::to_string(turns);
    execl(self, self, "--reader-child", w.c_str(), t.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  RunResult r;
  r.maxRssMiB = usage.ru_maxrss / 1024.0;
  if (FILE* f = std::fopen(out.c_str(), "r")) {
    int w = 0;
    double cpu = 0;
    if (std::fscanf(f, "%d %lf", &w, &cpu) == 2) r.cpuPerTurnMs = cpu * 1000;
    std::fclose(f);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || r.cpuPerTurnMs <= 0) {
    std::fprintf(stderr, "the %d-pixel run failed\n", width);
    std::exit(1);
  }
  return r;
}

int readerRun(const char* self, int turns) {
  scratch();
  writeChapter(480, 30);
  writeChapter(1600, 30);
  std::vector<RunResult> small, large;
  for (int rep = 0; rep < 3; ++rep) {
    small.push_back(runChild(self, 480, turns));
    large.push_back(runChild(self, 1600, turns));
  }
  auto minMed = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return std::pair<double, double>{v.front(), v[v.size() / 2]};
  };
  auto column = [](const std::vector<RunResult>& runs, bool rss) {
    std::vector<double> v;
    for (auto& r : runs) v.push_back(rss ? r.maxRssMiB : r.cpuPerTurnMs);
    return v;
  };
  std::vector<double> rssRatio, cpuRatio;
  for (std::size_t i = 0; i < small.size(); ++i) {
    rssRatio.push_back(large[i].maxRssMiB / small[i].maxRssMiB);
    cpuRatio.push_back(large[i].cpuPerTurnMs / small[i].cpuPerTurnMs);
  }
  std::printf("reader run, %d turns, 3 runs each, interleaved (min / median)\n", turns);
  const auto rs = minMed(column(small, true)), rl = minMed(column(large, true));
  const auto cs = minMed(column(small, false)), cl = minMed(column(large, false));
  const auto rr = minMed(rssRatio), cr = minMed(cpuRatio);
  std::printf("peak memory   480 x 720: %.1f / %.1f MiB   1600 x 2400: %.1f / %.1f MiB   ratio %.2f / %.2f (target <= 1.2)\n",
              rs.first, rs.second, rl.first, rl.second, rr.first, rr.second);
  std::printf("CPU per turn  480 x 720: %.1f / %.1f ms    1600 x 2400: %.1f / %.1f ms    ratio %.2f / %.2f (target <= 1.5)\n",
              cs.first, cs.second, cl.first, cl.second, cr.first, cr.second);
  return 0;
}

// Real time passes while the loop waits; CPU time should stay near zero.
void BM_IdleLoopFor100ms(benchmark::State& state) {
  auto& loop = foundation::RunLoop::main();
  for (auto _ : state) loop.runUntil([] { return false; }, 0.1);
}
BENCHMARK(BM_IdleLoopFor100ms)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the picture check adds to every page shown and every page stored:
// the page's bytes judged in memory, and its size read from the file as the
// reader does before it decodes.
void BM_PictureCheckOfPage(benchmark::State& state) {
  std::ifstream in(pagePath(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) benchmark::DoNotOptimize(Image::checkPicture(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_PictureCheckOfPage)->Unit(benchmark::kMicrosecond);

void BM_PageSizeFromFile(benchmark::State& state) {
  std::string p = pagePath();
  for (auto _ : state) benchmark::DoNotOptimize(Image::pixelSizeOfFile(p));
}
BENCHMARK(BM_PageSizeFromFile)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const toolargs::Tool me{"bench-ui",
                          "usage: bench-ui [--benchmark_...]   the toolkit's drawing and decoding cases\n"
                          "       bench-ui --reader-run [TURNS]  TURNS page turns (300 by default, 1 to 100000) over\n"
                          "                                      large and small pages, each run a fresh process"};
  toolargs::answerHelp(me, argc, argv);
  foundation::RunLoop::main().setMainThread();
  if (argc == 4 && std::strcmp(argv[1], "--reader-child") == 0)
    return readerRunChild(static_cast<int>(toolargs::wholeNumber(me, "--reader-child", argv[2], 1, 100000)),
                          static_cast<int>(toolargs::wholeNumber(me, "--reader-child", argv[3], 1, 100000)));
  if (argc >= 2 && std::strcmp(argv[1], "--reader-run") == 0) {
    if (argc > 3) toolargs::refuse(me, "--reader-run takes one TURNS at most");
    const int turns = argc == 3 ? static_cast<int>(toolargs::wholeNumber(me, "--reader-run", argv[2], 1, 100000)) : 300;
    const int code = readerRun(argv[0], turns);
    std::filesystem::remove_all(scratch());
    return code;
  }
  benchmark::Initialize(&argc, argv);
  if (argc > 1) toolargs::refuse(me, std::string("unknown argument \"") + argv[1] + "\"");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(scratch());
  return 0;
}
