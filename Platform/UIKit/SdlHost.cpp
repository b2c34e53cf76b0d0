/*
 * Opens an SDL window for a ui::Window, shows its drawing there and feeds SDL's input back to it.
 * open() starts SDL, creates window, renderer and texture, then registers the host with the
 * ui::Window; attachToMainRunLoop() makes the host the run loop's event source. Pixels travel one
 * way: present() copies the changed part of a cairo surface into the texture, and show() scales
 * that to the screen. Input travels the other way: dispatchEvents() maps mouse positions back
 * through the same letterbox into points. Both directions rest on the drawing's pixel size kept in
 * Impl, which is separate from the size of the SDL window.
 */
#include "Platform/UIKit/SdlHost.h"

#include <SDL2/SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Foundation/Log.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang tells of the sanitizer through __has_feature, GCC through __SANITIZE_ADDRESS__. The test
// is nested because a compiler without __has_feature could not parse it in the same condition.
#define COMIC_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define COMIC_LSAN 1
#endif
#ifdef COMIC_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace ui {

namespace {
// SDL's video and input drivers (X11, D-Bus, input methods) keep
// allocations for the life of the process; under LeakSanitizer they are
// marked as intended, so a report points at our own code only.
class ProcessLifetimeAllocations {
 public:
#ifdef COMIC_LSAN
  // Works by scope: allocations made while an object lives are left out of the leak report.
  // Without the sanitizer the class is empty, hence maybe_unused where it is created.
  ProcessLifetimeAllocations() { __lsan_disable(); }
  ~ProcessLifetimeAllocations() { __lsan_enable(); }
#endif
};
// SDL falls back to drivers that show nothing (offscreen, dummy) when no
// display answers; a window nobody can see is no window, unless the user
// named that driver in SDL_VIDEODRIVER.
bool isInvisibleDriver(const char* name) {
  return name && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

// True when the hint, which SDL also reads from the environment, lists name, ignoring case.
bool askedForDriver(const char* name) {
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (!asked || !name) return false;
  // The hint may list several drivers, separated by commas.
  const std::string list = asked, wanted = name;
  // Walks the list item by item. For "x11,dummy" the items are [0, 3) and [4, 9); start then
  // becomes 10, past the size of 9, and the loop ends.
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (SDL_strcasecmp(list.substr(start, end - start).c_str(), wanted.c_str()) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Where the window may stand on the display that holds it (or the first):
// the display less its panels, less the window's own decorations when the
// window manager has told them.
SDL_Rect roomFor(SDL_Window* window) {
  // Before a window exists, or when its display is unknown, display 0 is measured.
  int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
  if (display < 0) display = 0;
  SDL_Rect room{0, 0, 0, 0};
  // The whole display stands in when the usable part is unknown. If both calls fail the room is
  // empty, which fittedWindowSize() takes as no limit.
  if (SDL_GetDisplayUsableBounds(display, &room) != 0 && SDL_GetDisplayBounds(display, &room) != 0)
    return SDL_Rect{0, 0, 0, 0};
  int top = 0, left = 0, bottom = 0, right = 0;
  // SDL places and sizes a window by its client area, so the borders are taken off here: the left
  // and top ones also move the origin.
  if (window && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
    room.x += left;
    room.y += top;
    room.w -= left + right;
    room.h -= top + bottom;
  }
  return room;
}
}  // namespace

// Scales content up or down by the tighter of the two ratios. 640 x 960 in a room of 1000 x 720
// gives min(1.5625, 0.75) = 0.75, so 480 x 720. Rounding down keeps the result inside the room,
// and a very thin side still gets 1 pixel.
Size fittedWindowSize(Size content, Size room) {
  if (content.width <= 0 || content.height <= 0) return {0, 0};
  if (room.width <= 0 || room.height <= 0) return content;
  const double s = std::min(room.width / content.width, room.height / content.height);
  return {std::max(1.0, std::floor(content.width * s)), std::max(1.0, std::floor(content.height * s))};
}

// The same ratio as for the window, but placed too: 640 x 960 in a box of 1000 x 720 becomes 480 x
// 720 at x = 260, y = 0. An empty content or box gives an empty rect, which callers must check
// before dividing by its size.
Rect letterboxRect(Size content, Size box) {
  if (content.width <= 0 || content.height <= 0 || box.width <= 0 || box.height <= 0) return {};
  const double s = std::min(box.width / content.width, box.height / content.height);
  const double w = std::round(content.width * s), h = std::round(content.height * s);
  return Rect(std::floor((box.width - w) / 2), std::floor((box.height - h) / 2), w, h);
}

struct SdlHost::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  // Size of the drawing and its texture in pixels, not of the window; pictureIn() and the mouse
  // mapping depend on it.
  int width = 0, height = 0;
  Uint32 wakeEvent = 0;
  bool mouseDown = false;
  bool pinching = false;
  // Product of the wheel steps since the pinch began, as pinchChange() is given the factor
  // relative to the start.
  double pinchScale = 1;
  Point pinchPoint;
  foundation::TimerId pinchTimer = 0;
  // Set once SDL_InitSubSystem has succeeded, so the destructor's quit is paired with an init.
  bool ownsSdl = false;
  bool fittedToDecorations = false;

  // A texture cannot change its size, so a new one replaces it. SDL's ARGB8888 and cairo's ARGB32
  // are both 32-bit words in native byte order, so rows can be copied without conversion.
  bool makeTexture(int w, int h) {
    if (texture) SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    width = w;
    height = h;
    // A window smaller or larger than the drawing shows it smoothly scaled.
    if (texture) SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    return texture != nullptr;
  }

  // A window manager tells the decorations only after the window is shown:
  // the first time they are known, the window is fitted again.
  void fitOnceDecorationsAreKnown() {
    // Runs after each batch of events until it succeeds once. After that the user's own resizing
    // is left alone. Borders that are all zero count as not yet known.
    if (fittedToDecorations) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) return;
    if (top + left + bottom + right == 0) return;
    fittedToDecorations = true;
    fitWindow();
  }

  // Sizes the window to the largest that fits its display with the
  // drawing's aspect, centred in the room.
  void fitWindow() {
    // With an empty room the window takes the drawing's own size and its position is left to the
    // window manager.
    SDL_Rect room = roomFor(window);
    Size size = fittedWindowSize(Size{double(width), double(height)}, Size{double(room.w), double(room.h)});
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    SDL_SetWindowSize(window, w, h);
    if (room.w > 0 && room.h > 0) SDL_SetWindowPosition(window, room.x + (room.w - w) / 2, room.y + (room.h - h) / 2);
  }

  // The drawing scaled into the box with its aspect kept, centred.
  Rect pictureIn(int boxWidth, int boxHeight) const {
    return letterboxRect(Size{double(width), double(height)}, Size{double(boxWidth), double(boxHeight)});
  }

  // Copies the drawing to the screen, letterboxed in black.
  void show() {
    // Measured in the renderer's output pixels, while toPoints() uses the window's size, because
    // mouse events come in window coordinates.
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(renderer, &ow, &oh) != 0) SDL_GetWindowSize(window, &ow, &oh);
    Rect r = pictureIn(ow, oh);
    SDL_Rect dst{static_cast<int>(r.x()), static_cast<int>(r.y()), static_cast<int>(r.width()),
                 static_cast<int>(r.height())};
    // The clear covers the whole output, bars included: after a present the back buffer's old
    // content cannot be relied on.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &dst);
    SDL_RenderPresent(renderer);
  }

  // A mouse position (window coordinates) in the window's points.
  Point toPoints(int x, int y, double scale) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    Rect r = pictureIn(ww, wh);
    // Guards the divisions below; the point returned lies outside the drawing.
    if (r.width() <= 0 || r.height() <= 0) return Point{-1, -1};
    // Undoes the letterbox, then the scale factor. With a 640 x 960 drawing at scale 2 in a 1000 x
    // 720 window, x = 500 gives (500 - 260) * 640 / 480 / 2 = 160. Positions on the black bars are
    // not clamped and fall below 0 or past the edge.
    return Point{(x - r.x()) * width / r.width() / scale, (y - r.y()) * height / r.height() / scale};
  }
};

std::unique_ptr<SdlHost> SdlHost::open(const std::shared_ptr<Window>& window, const std::string& title) {
  if (!window) return nullptr;
  [[maybe_unused]] ProcessLifetimeAllocations sdlOwned;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    foundation::log(std::string("SDL: no display: ") + SDL_GetError());
    return nullptr;
  }
  // No host exists yet at this point, so the subsystem is quit by hand.
  if (const char* driver = SDL_GetCurrentVideoDriver(); isInvisibleDriver(driver) && !askedForDriver(driver)) {
    foundation::log(std::string("SDL: no display (only the invisible \"") + driver + "\" driver answered)");
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return nullptr;
  }
  // From here on an early return destroys the host, and its destructor releases whatever has been
  // made so far.
  std::unique_ptr<SdlHost> host(new SdlHost());
  host->impl_ = std::make_unique<Impl>();
  auto& im = *host->impl_;
  im.ownsSdl = true;
  // Points to pixels: 320 points at scale 2 make 640.
  int w = static_cast<int>(std::lround(window->bounds().width() * window->scale()));
  int h = static_cast<int>(std::lround(window->bounds().height() * window->scale()));
  // Opened at the size that fits the display; fitted again once the window
  // manager has told its decorations.
  Size first = fittedWindowSize(Size{double(w), double(h)}, [] {
    SDL_Rect room = roomFor(nullptr);
    return Size{double(room.w), double(room.h)};
  }());
  im.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               static_cast<int>(first.width), static_cast<int>(first.height),
                               SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (!im.window) {
    foundation::log(std::string("SDL: cannot open a window: ") + SDL_GetError());
    return nullptr;  // the destructor quits the subsystem
  }
  im.renderer = SDL_CreateRenderer(im.window, -1, 0);
  // A second try with SDL's software renderer, for machines where the default choice fails.
  if (!im.renderer) im.renderer = SDL_CreateRenderer(im.window, -1, SDL_RENDERER_SOFTWARE);
  if (!im.renderer || !im.makeTexture(w, h)) {
    foundation::log(std::string("SDL: cannot draw: ") + SDL_GetError());
    return nullptr;
  }
  im.fitWindow();
  // Yields the value (Uint32)-1 when no event number is left; wakeUp() tests for it.
  im.wakeEvent = SDL_RegisterEvents(1);
  host->window_ = window;
  // Done last, so a failed open leaves the ui::Window without a pointer to a dead host.
  window->setHost(host.get());
  return host;
}

SdlHost::~SdlHost() {
  if (!impl_) return;
  [[maybe_unused]] ProcessLifetimeAllocations sdlOwned;
  // The run loop, the timer and the ui::Window let go first, as each can lead back into this
  // object; the pinch timer's callback holds a raw pointer to Impl.
  if (attached_) foundation::RunLoop::main().setEventSource(nullptr);
  if (impl_->pinchTimer) foundation::RunLoop::main().invalidateTimer(impl_->pinchTimer);
  if (auto w = window_.lock()) w->setHost(nullptr);
  // The texture goes before its renderer, since destroying a renderer frees its textures too.
  if (impl_->texture) SDL_DestroyTexture(impl_->texture);
  if (impl_->renderer) SDL_DestroyRenderer(impl_->renderer);
  if (impl_->window) SDL_DestroyWindow(impl_->window);
  if (impl_->ownsSdl) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlHost::attachToMainRunLoop() {
  foundation::RunLoop::main().setEventSource(this);
  attached_ = true;
}

unsigned SdlHost::windowId() const { return impl_ && impl_->window ? SDL_GetWindowID(impl_->window) : 0; }

void SdlHost::present(cairo_surface_t* surface, const Rect& dirty) {
  auto& im = *impl_;
  if (!surface || !im.texture) return;
  int sw = cairo_image_surface_get_width(surface), sh = cairo_image_surface_get_height(surface);
  // A drawing of another size, as after a turn, gets a texture to match.
  if (sw != im.width || sh != im.height) im.makeTexture(sw, sh);
  // dirty is in surface pixels. When nothing of it lies on the surface, the whole surface is
  // copied.
  Rect r = dirty.intersection(Rect(0, 0, sw, sh)).integral();
  if (r.isEmpty()) r = Rect(0, 0, sw, sh);
  SDL_Rect rect{static_cast<int>(r.x()), static_cast<int>(r.y()), static_cast<int>(r.width()),
                static_cast<int>(r.height())};
  // Keeps the copy from reading past the last column or row.
  rect.w = std::min(rect.w, sw - rect.x);
  rect.h = std::min(rect.h, sh - rect.y);
  // Cairo must finish pending drawing before its pixels are read directly.
  cairo_surface_flush(surface);
  // Rows may be padded, so the stride, not the width, leads from row to row. With a stride of
  // 2560, the pixel at x = 5, y = 10 starts at byte 10 * 2560 + 5 * 4 = 25620.
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Cairo's ARGB32 is premultiplied, and the window's pixels are opaque.
  SDL_UpdateTexture(im.texture, &rect, data + static_cast<std::size_t>(rect.y) * stride + rect.x * 4, stride);
  im.show();
}

void SdlHost::resize(int w, int h) {
  auto& im = *impl_;
  im.makeTexture(w, h);
  im.fitWindow();
}

// Drawing pixels to window coordinates, the way opposite to toPoints() but without the scale
// factor. In the 1000 x 720 example, x = 320 lands at 260 + 320 * 0.75 = 500.
Rect SdlHost::hostRectForPixels(const Rect& pixels) const {
  if (!impl_ || !impl_->window || impl_->width <= 0 || impl_->height <= 0) return pixels;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(impl_->window, &ww, &wh);
  const Rect shown = impl_->pictureIn(ww, wh);
  const double sx = shown.width() / impl_->width, sy = shown.height() / impl_->height;
  return Rect(shown.x() + pixels.x() * sx, shown.y() + pixels.y() * sy, pixels.width() * sx, pixels.height() * sy);
}

Size SdlHost::windowSize() const {
  int w = 0, h = 0;
  if (impl_ && impl_->window) SDL_GetWindowSize(impl_->window, &w, &h);
  return Size{double(w), double(h)};
}

// Passing no event structure leaves the event in the queue for dispatchEvents(). A negative
// timeout waits without limit.
void SdlHost::waitForEvents(double timeout) {
  if (timeout < 0) {
    SDL_WaitEvent(nullptr);
  } else {
    // Rounded up, so a wait of 0.0004 s becomes 1 ms instead of 0, which would make the caller
    // spin.
    int ms = static_cast<int>(std::ceil(timeout * 1000));
    SDL_WaitEventTimeout(nullptr, ms);
  }
}

// Ends a wait in waitForEvents() by queueing an event that dispatchEvents() has no case for. SDL
// lets other threads push events.
void SdlHost::wakeUp() {
  if (!impl_ || impl_->wakeEvent == static_cast<Uint32>(-1)) return;
  SDL_Event e{};
  e.type = impl_->wakeEvent;
  SDL_PushEvent(&e);
}

namespace {
// Keys that only type characters map to Unknown and are dropped by the caller; their text arrives
// as SDL_TEXTINPUT.
Key keyFor(SDL_Keycode k) {
  switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Return;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_TAB: return Key::Tab;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_F2: return Key::TurnDevice;
    default: return Key::Unknown;
  }
}
}  // namespace

void SdlHost::dispatchEvents() {
  // The strong reference keeps the window alive while its handlers run.
  auto window = window_.lock();
  auto& im = *impl_;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    ++eventsHandled_;
    // With the window gone the queue is still emptied, or the next wait would return at once.
    if (!window) continue;
    double s = window->scale();
    switch (e.type) {
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
          im.mouseDown = true;
          window->touchDown(im.toPoints(e.button.x, e.button.y, s));
        }
        break;
      case SDL_MOUSEMOTION:
        // Moves count only after a press seen here, so touchMove() and touchUp() follow a
        // touchDown().
        if (im.mouseDown) window->touchMove(im.toPoints(e.motion.x, e.motion.y, s));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && im.mouseDown) {
          im.mouseDown = false;
          window->touchUp(im.toPoints(e.button.x, e.button.y, s));
        }
        break;
      case SDL_MOUSEWHEEL: {
        // The position is asked for separately and turned into points for both the pinch and the
        // scroll.
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        Point p = im.toPoints(mx, my, s);
        if (SDL_GetModState() & KMOD_CTRL) {
          // Ctrl + wheel pinches; the pinch ends once the wheel rests.
          if (!im.pinching) {
            im.pinching = true;
            im.pinchScale = 1;
            im.pinchPoint = p;
            window->pinchBegin(p);
          }
          // One notch is a tenth: three up give 1.331, one down about 0.909. The centre stays
          // where the pinch began, even if the mouse moves.
          im.pinchScale *= std::pow(1.1, e.wheel.y);
          window->pinchChange(im.pinchPoint, im.pinchScale);
          // Each notch starts the 0.3 s wait again, so a steady turn of the wheel is one pinch.
          if (im.pinchTimer) foundation::RunLoop::main().invalidateTimer(im.pinchTimer);
          std::weak_ptr<Window> weak = window;
          // The raw pointer holds because the destructor cancels the timer; the window may go
          // earlier, hence the weak one.
          Impl* raw = impl_.get();
          im.pinchTimer = foundation::RunLoop::main().scheduleTimer(0.3, false, [raw, weak] {
            raw->pinchTimer = 0;
            raw->pinching = false;
            if (auto w = weak.lock()) w->pinchEnd();
          });
        } else {
          // SDL counts a turn away from the user as positive, the opposite of the scroll
          // direction, so one such notch gives -40 points.
          window->wheel(p, Point{-e.wheel.x * 40.0, -e.wheel.y * 40.0});
        }
        break;
      }
      case SDL_KEYDOWN: {
        KeyEvent k;
        k.key = keyFor(e.key.keysym.sym);
        k.ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
        k.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        // Stamped with the run loop's clock, not SDL's own event time.
        k.timestamp = foundation::RunLoop::main().now();
        if (k.key != Key::Unknown) window->sendKey(k);
        break;
      }
      case SDL_TEXTINPUT: window->sendText(e.text.text); break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN: window->setMinimized(true); break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN: window->setMinimized(false); break;
          case SDL_WINDOWEVENT_EXPOSED: window->displayAll(); break;
          // The user resized the window: the same drawing, scaled anew.
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Only the letterbox changes, so the texture is shown again without redrawing the
            // views.
            if (im.texture) im.show();
            break;
          case SDL_WINDOWEVENT_CLOSE:
            closeRequested_ = true;
            foundation::RunLoop::main().stop();
            break;
          default: break;
        }
        break;
      // SDL also sends this after its last window closes, or on an interrupt signal.
      case SDL_QUIT:
        closeRequested_ = true;
        foundation::RunLoop::main().stop();
        break;
      default: break;
    }
  }
  im.fitOnceDecorationsAreKnown();
  // Once after the whole batch, so many events share one redraw.
  if (window) window->displayIfNeeded();
}

}  // namespace ui
