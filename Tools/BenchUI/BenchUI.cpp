// Speed of the view toolkit. Targets: a full redraw of the phone screen at
// scale 2 within 8 ms on one core; a one-view change redraws only its area;
// a 1500 x 2200 JPEG page shown in a 320 x 430 view decodes at view scale in
// no more time than a full-size decode; an idle loop costs no CPU.

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/Animation.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/Window.h"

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

// Real time passes while the loop waits; CPU time should stay near zero.
void BM_IdleLoopFor100ms(benchmark::State& state) {
  auto& loop = foundation::RunLoop::main();
  for (auto _ : state) loop.runUntil([] { return false; }, 0.1);
}
BENCHMARK(BM_IdleLoopFor100ms)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  foundation::RunLoop::main().setMainThread();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
