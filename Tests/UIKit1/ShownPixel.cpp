// What the X server shows in an SDL window: the pixels a user sees. In a file
// of its own, since Xlib's names (Window, Screen, None) clash with the
// toolkit's.

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace uikit1test {

unsigned long shownPixel(unsigned windowId, int x, int y) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(SDL_GetWindowFromID(windowId), &info) || info.subsystem != SDL_SYSWM_X11) return ~0ul;
  XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

}  // namespace uikit1test
