/*
 * Plays a person at a Window: touches, keys and text go in through the window's own entry points,
 * and the main run loop's clock moves between them so that gestures take time. Gestures finish
 * with flush(), so the caller looks at a screen whose queued work has run and been drawn. The find
 * functions filter one walk over the shown views, and that walk's order decides which match wins.
 * runStep() turns a line of text into calls to these same methods, and runScript() feeds it a file
 * until a step fails.
 */
#include "Platform/UIKit/TestDriver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

#include "Platform/Foundation/Log.h"

namespace ui {

TestDriver::TestDriver(ClockMode mode) : TestDriver(nullptr, mode) {}

// A null window means the key window, and one is made and shown when there is none, so window_ is
// set from here on. In Real mode clock_ stays null, which is how advance() tells the modes apart.
TestDriver::TestDriver(std::shared_ptr<Window> window, ClockMode mode) {
  window_ = window ? window : Window::keyWindow();
  if (!window_) {
    window_ = Window::make();
    window_->makeKeyAndVisible();
  }
  auto& loop = foundation::RunLoop::main();
  if (mode == ClockMode::Virtual) {
    auto current = loop.clock();
    // A virtual clock already on the loop is shared, not replaced. previousClock_ then stays null
    // and the destructor leaves the loop's clock alone.
    if (auto v = std::dynamic_pointer_cast<foundation::VirtualClock>(current)) {
      clock_ = v;
    } else {
      previousClock_ = current;
      clock_ = std::make_shared<foundation::VirtualClock>();
      loop.setClock(clock_);
    }
  }
}

TestDriver::~TestDriver() {
  // A press still held is cancelled, not lifted, so the window is not left with a finger down.
  if (pressed_) window_->touchCancel(0);
  if (previousClock_) foundation::RunLoop::main().setClock(previousClock_);
}

// Has three ways to pass time: virtual slices paced by the real clock, one jump of the virtual
// clock, or running the loop on the real clock.
void TestDriver::advance(double seconds) {
  auto& loop = foundation::RunLoop::main();
  if (clock_ && realTimeWaits_) {
    // Frame-sized slices, each moved on the clock and lived through in real
    // time, so timers and worker replies interleave as in a real run. The
    // slices are paced by the real clock, not slept one after another: the
    // time a frame takes to draw is part of its slice, or every busy frame
    // would stretch the run and the program's timers with it (a 0.1 s timer
    // ticking every 0.2 s while pictures fade in).
    const auto start = std::chrono::steady_clock::now();
    auto lived = [&start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    // Seconds moved on the virtual clock so far, compared with lived(), the real seconds since the
    // start. If 0.05 s have gone by when only 1/60 s was moved, the next step is about 0.033 s
    // instead of 1/60 s.
    double moved = 0;
    // The small tolerance keeps rounding left over from adding up sixtieths from causing one more,
    // nearly empty slice.
    while (seconds - moved > 1e-9) {
      // A frame that took longer than its slice: the clock catches up.
      double step = std::min(seconds - moved, std::max(1.0 / 60, lived() - moved));
      loop.advance(step);
      moved += step;
      // Behind the clock still: replies that arrived get their turn anyway.
      loop.runUntil([] { return false; }, std::max(moved - lived(), 0.001));
    }
  } else if (clock_) {
    loop.advance(seconds);
  } else {
    // The condition is never true, so only the time limit ends the run.
    loop.runUntil([] { return false; }, seconds);
  }
  window_->displayIfNeeded();
}

void TestDriver::flush() {
  // Queued work goes first because it may change views; drawing afterwards picks those changes up
  // in the same call.
  foundation::RunLoop::main().drain();
  window_->displayIfNeeded();
}

void TestDriver::tap(Point p) {
  window_->touchDown(p);
  // The finger stays down for 0.05 s of loop time, so timers due in that span run before the lift.
  // In doubleTap() the second touch therefore lands 0.15 s after the first.
  advance(0.05);
  window_->touchUp(p);
  flush();
}

void TestDriver::doubleTap(Point p) {
  tap(p);
  advance(0.1);
  tap(p);
}

void TestDriver::tapView(const std::shared_ptr<View>& view) {
  // The tap is sent to the window at the view's centre, not to the view itself, so it takes the
  // same route as a touch by hand. A null view is ignored.
  if (view) tap(centreInWindow(*view));
}

void TestDriver::press(Point p) {
  // Only one press is held at a time; an earlier one is lifted where it last was.
  if (pressed_) release();
  window_->touchDown(p);
  pressed_ = true;
  pressPoint_ = p;
  flush();
}

void TestDriver::moveTo(Point p, double seconds) {
  if (!pressed_) return;
  // About 60 moves a second and at least one: the default 0.05 s gives 3 moves, and 0 s gives a
  // single jump to p.
  int steps = std::max(1, static_cast<int>(std::ceil(seconds * 60)));
  // The start is copied because pressPoint_ changes in the loop. It follows each move so that
  // release() lifts at the last point reported.
  Point from = pressPoint_;
  for (int i = 1; i <= steps; ++i) {
    advance(seconds / steps);
    double f = static_cast<double>(i) / steps;
    pressPoint_ = from + (p - from) * f;
    window_->touchMove(pressPoint_);
  }
  flush();
}

void TestDriver::release() {
  if (!pressed_) return;
  window_->touchUp(pressPoint_);
  pressed_ = false;
  flush();
}

void TestDriver::drag(Point from, Point to, double seconds, int steps) {
  // The default 0.3 s gives 18 moves. At least two are made, so a very short drag still reports a
  // point on the way. The touch here is separate from press() and leaves pressed_ untouched.
  if (steps <= 0) steps = std::max(2, static_cast<int>(std::ceil(seconds * 60)));
  window_->touchDown(from);
  for (int i = 1; i <= steps; ++i) {
    advance(seconds / steps);
    double f = static_cast<double>(i) / steps;
    window_->touchMove(from + (to - from) * f);
  }
  window_->touchUp(to);
  flush();
}

void TestDriver::pinch(Point centre, double scale) {
  window_->pinchBegin(centre);
  const int steps = 10;
  for (int i = 1; i <= steps; ++i) {
    advance(1.0 / 60);
    // The scale is measured from the start of the pinch and grows by an equal ratio each step: for
    // scale 2, step 5 sends about 1.41 and step 10 sends 2. It must be above 0 for these powers to
    // make sense.
    window_->pinchChange(centre, std::pow(scale, static_cast<double>(i) / steps));
  }
  window_->pinchEnd();
  flush();
}

void TestDriver::wheel(Point p, Point delta) {
  window_->wheel(p, delta);
  flush();
}

void TestDriver::typeText(const std::string& text) {
  window_->sendText(text);
  flush();
}

void TestDriver::pressKey(Key key) {
  KeyEvent e;
  e.key = key;
  // Stamped with the loop's clock, so key times share a time line with timers, virtual or real.
  e.timestamp = foundation::RunLoop::main().now();
  window_->sendKey(e);
  flush();
}

void TestDriver::turnDevice() {
  window_->turnDevice();
  flush();
}

void TestDriver::turnDevice(DeviceOrientation o) {
  window_->turnDevice(o);
  flush();
}

std::shared_ptr<Image> TestDriver::snapshot() {
  flush();
  return window_->snapshot();
}

bool TestDriver::snapshotToPng(const std::string& path) {
  flush();
  return window_->writePng(path);
}

bool TestDriver::snapshotViewToPng(const std::shared_ptr<View>& view, const std::string& path) {
  if (!view) return false;
  flush();
  return renderViewToPng(*view, path, window_->scale());
}

bool TestDriver::isVisible(const View& view) {
  // shared_from_this() throws for a view that no shared_ptr holds, so such a view is answered here
  // as not visible.
  if (view.weak_from_this().expired()) return false;
  for (auto v = view.shared_from_this(); v; v = v->superview()) {
    if (v->isHidden() || v->alpha() <= 0) return false;
    // The top of the chain must be a Window; a shown view in a detached tree does not count.
    if (!v->superview()) return std::dynamic_pointer_cast<const Window>(v) != nullptr;
  }
  return false;
}

Point TestDriver::centreInWindow(const View& view) {
  Rect b = view.bounds();
  return view.convertPointToView(b.center(), nullptr);
}

std::vector<std::shared_ptr<View>> TestDriver::visibleViews() const {
  std::vector<std::shared_ptr<View>> out;
  // Goes depth first, a parent before its subviews. A hidden or fully clear view ends its branch,
  // so the ancestors of a listed view need no second check. It is a std::function because the
  // lambda has to call itself.
  std::function<void(const std::shared_ptr<View>&)> walk = [&](const std::shared_ptr<View>& v) {
    if (v->isHidden() || v->alpha() <= 0) return;
    out.push_back(v);
    for (auto& s : v->subviews()) walk(s);
  };
  walk(window_);
  return out;
}

std::vector<std::shared_ptr<View>> TestDriver::findViewsWithTag(int tag) const {
  std::vector<std::shared_ptr<View>> out;
  for (auto& v : visibleViews())
    if (v->tag() == tag) out.push_back(v);
  return out;
}

std::shared_ptr<View> TestDriver::findViewWithTag(int tag) const {
  auto all = findViewsWithTag(tag);
  // Takes the first match in walk order, so an ancestor wins over a descendant with the same tag.
  // findViewWithText() takes the last.
  return all.empty() ? nullptr : all.front();
}

std::vector<std::shared_ptr<View>> TestDriver::findViewsWithText(const std::string& text, bool partial) const {
  std::vector<std::shared_ptr<View>> out;
  for (auto& v : visibleViews()) {
    std::string t = v->displayedText();
    // Views without text are skipped even for a partial search, where an empty search text would
    // otherwise match them.
    if (t.empty()) continue;
    if (partial ? t.find(text) != std::string::npos : t == text) out.push_back(v);
  }
  return out;
}

std::shared_ptr<View> TestDriver::findViewWithText(const std::string& text, bool partial) const {
  auto all = findViewsWithText(text, partial);
  // The topmost (last drawn) one is the one a person would touch.
  return all.empty() ? nullptr : all.back();
}

namespace {

// Names must match exactly, in lower case. On an unknown name *key is left unset, so callers must
// check the result first.
bool parseKey(const std::string& name, Key* key) {
  static const std::pair<const char*, Key> keys[] = {
      {"return", Key::Return}, {"enter", Key::Return}, {"backspace", Key::Backspace}, {"delete", Key::Delete},
      {"escape", Key::Escape}, {"tab", Key::Tab},      {"left", Key::Left},           {"right", Key::Right},
      {"up", Key::Up},         {"down", Key::Down},    {"home", Key::Home},           {"end", Key::End}};
  for (auto& [n, k] : keys)
    if (name == n) {
      *key = k;
      return true;
    }
  return false;
}

// Drops the blanks after the command word but keeps those inside and at the end, so texts and file
// names may contain spaces.
std::string restOfLine(std::istringstream& in) {
  std::string rest;
  std::getline(in, rest);
  auto start = rest.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : rest.substr(start);
}

}  // namespace

bool TestDriver::runStep(const std::string& rawLine, std::string* error) {
  std::string line = rawLine;
  // Cuts off a trailing comment, as in "tap 10 20 # open". Steps that carry free text keep their
  // "#", since it may be part of that text.
  if (auto hash = line.find('#'); hash != std::string::npos && line.compare(0, 4, "type") != 0 &&
                                  line.compare(0, 3, "log") != 0 && line.compare(0, 6, "expect") != 0 &&
                                  line.compare(0, 7, "taptext") != 0)
    line = line.substr(0, hash);
  std::istringstream in(line);
  std::string cmd;
  if (!(in >> cmd)) return true;  // blank or comment
  // Returns false itself, so a failing branch can report and leave in one statement. The caller
  // may pass a null error.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  auto need = [&](bool ok) { return ok ? true : fail("bad arguments: " + rawLine); };
  double x = 0, y = 0, x2 = 0, y2 = 0, s = 0;
  if (cmd == "tap") {
    if (!need(static_cast<bool>(in >> x >> y))) return false;
    tap({x, y});
  } else if (cmd == "doubletap") {
    if (!need(static_cast<bool>(in >> x >> y))) return false;
    doubleTap({x, y});
  } else if (cmd == "drag") {
    if (!need(static_cast<bool>(in >> x >> y >> x2 >> y2))) return false;
    // With nothing left on the line, the read fails before it writes, so 0.3 stays.
    double secs = 0.3;
    in >> secs;
    drag({x, y}, {x2, y2}, secs);
  } else if (cmd == "pinch") {
    // A scale of 0 or less is refused because pinch() raises it to fractional powers.
    if (!need(static_cast<bool>(in >> x >> y >> s)) || s <= 0) return fail("bad arguments: " + rawLine);
    pinch({x, y}, s);
  } else if (cmd == "wheel") {
    if (!need(static_cast<bool>(in >> x >> y >> x2 >> y2))) return false;
    wheel({x, y}, {x2, y2});
  } else if (cmd == "type") {
    typeText(restOfLine(in));
  } else if (cmd == "key") {
    std::string name;
    Key k;
    if (!(in >> name) || !parseKey(name, &k)) return fail("unknown key: " + rawLine);
    pressKey(k);
  } else if (cmd == "turn") {
    int o = 0;
    if (in >> o) {
      if (o < 1 || o > 4) return fail("orientation must be 1 to 4: " + rawLine);
      turnDevice(static_cast<DeviceOrientation>(o));
    } else {
      turnDevice();
    }
  } else if (cmd == "wait") {
    if (!need(static_cast<bool>(in >> s)) || s < 0) return fail("bad arguments: " + rawLine);
    advance(s);
  } else if (cmd == "snapshot") {
    std::string path = restOfLine(in);
    if (path.empty()) return fail("snapshot needs a file: " + rawLine);
    if (!snapshotToPng(path)) return fail("could not write " + path);
  } else if (cmd == "snapshotview") {
    int tag;
    if (!(in >> tag)) return fail("bad arguments: " + rawLine);
    std::string path = restOfLine(in);
    auto v = findViewWithTag(tag);
    if (!v) return fail("no visible view with tag " + std::to_string(tag));
    if (path.empty() || !snapshotViewToPng(v, path)) return fail("could not write " + path);
  } else if (cmd == "tapview") {
    int tag;
    if (!(in >> tag)) return fail("bad arguments: " + rawLine);
    auto v = findViewWithTag(tag);
    if (!v) return fail("no visible view with tag " + std::to_string(tag));
    tapView(v);
  } else if (cmd == "taptext") {
    std::string text = restOfLine(in);
    auto v = findViewWithText(text);
    if (!v) return fail("no visible view shows \"" + text + "\"");
    tapView(v);
  } else if (cmd == "expect") {
    // An expectation looks at the screen as it is now and does not wait, so a script needs a wait
    // step before it when the view appears later.
    std::string what;
    in >> what;
    if (what == "text") {
      std::string text = restOfLine(in);
      if (!findViewWithText(text)) return fail("expected to see \"" + text + "\"");
    } else if (what == "tag") {
      int tag;
      if (!(in >> tag)) return fail("bad arguments: " + rawLine);
      if (!findViewWithTag(tag)) return fail("expected a visible view with tag " + std::to_string(tag));
    } else {
      return fail("unknown expectation: " + rawLine);
    }
  } else if (cmd == "log") {
    foundation::log(restOfLine(in));
  } else {
    return fail("unknown step: " + rawLine);
  }
  return true;
}

int runScript(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    foundation::log("script: cannot open " + path);
    return 1;
  }
  // Scripts run against the real program, whose replies come from real
  // threads and sockets: a virtual clock the program set up moves with real
  // time; otherwise the real clock is kept.
  bool virtualClock = foundation::RunLoop::main().clock()->isVirtual();
  // The mode follows the clock already on the loop, so the driver adopts a virtual one and leaves
  // a real one in place.
  TestDriver driver(virtualClock ? ClockMode::Virtual : ClockMode::Real);
  driver.setRealTimeWaits(virtualClock);
  // Lets work queued at launch run and be drawn before the first step looks for views.
  driver.flush();
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the logged number matches the line in the file.
    ++number;
    std::string error;
    if (!driver.runStep(line, &error)) {
      foundation::log("script " + path + ":" + std::to_string(number) + ": " + error);
      return 1;
    }
  }
  driver.flush();
  return 0;
}

}  // namespace ui
