#pragma once
// A connection to an X server through libX11 and libXtst loaded at run time (the tests link
// no X library): the root window's pixels, the top-level windows as the server has them,
// and pointer input as a user's. Check Ready() before use. A window may go between listing
// and reading it: the queries run under an error handler that passes errors over, since
// Xlib's own ends the process, and with it the test.

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

class TestX11 {
 public:
  struct Window {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
  };

  explicit TestX11(const std::string& display) {
    x11_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtst_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11_) return;
    Load(x11_, "XOpenDisplay", open_);
    Load(x11_, "XCloseDisplay", close_);
    Load(x11_, "XDefaultRootWindow", root_);
    Load(x11_, "XDisplayWidth", width_);
    Load(x11_, "XDisplayHeight", height_);
    Load(x11_, "XGetImage", getImage_);
    Load(x11_, "XGetPixel", getPixel_);
    Load(x11_, "XDestroyImage", destroyImage_);
    Load(x11_, "XQueryTree", queryTree_);
    Load(x11_, "XGetWindowAttributes", attributes_);
    Load(x11_, "XFree", free_);
    Load(x11_, "XSync", sync_);
    Load(x11_, "XSetErrorHandler", setErrorHandler_);
    if (xtst_) {
      Load(xtst_, "XTestFakeMotionEvent", motion_);
      Load(xtst_, "XTestFakeButtonEvent", button_);
    }
    if (open_ && close_ && root_ && width_ && height_ && getImage_ && getPixel_ && destroyImage_ && queryTree_ &&
        attributes_ && free_ && sync_ && setErrorHandler_)
      display_ = open_(display.c_str());
  }
  ~TestX11() {
    if (display_) close_(display_);
    if (xtst_) dlclose(xtst_);
    if (x11_) dlclose(x11_);
  }
  TestX11(const TestX11&) = delete;
  TestX11& operator=(const TestX11&) = delete;

  bool Ready() const { return display_ != nullptr; }
  bool CanFakeInput() const { return display_ && motion_ && button_; }
  int Width() const { return width_(display_, 0); }
  int Height() const { return height_(display_, 0); }

  // The root window's pixels as 0xRRGGBB, every `step`th in both directions, row by row.
  std::vector<uint32_t> RootPixels(int step = 1) const {
    std::vector<uint32_t> pixels;
    constexpr int kZPixmap = 2;
    IgnoringErrors noted(*this);
    void* image = getImage_(display_, root_(display_), 0, 0, Width(), Height(), ~0ul, kZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < Height(); y += step)
      for (int x = 0; x < Width(); x += step) pixels.push_back(static_cast<uint32_t>(getPixel_(image, x, y)));
    destroyImage_(image);
    return pixels;
  }

  // The mapped children of the root window, bottom first.
  std::vector<Window> MappedTopLevels() const {
    std::vector<Window> found;
    unsigned long rootOut = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    IgnoringErrors noted(*this);
    if (!queryTree_(display_, root_(display_), &rootOut, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
      Attributes a{};
      constexpr int kIsViewable = 2;
      // A window destroyed since the listing answers with an error and is left out.
      if (attributes_(display_, children[i], &a) && a.map_state == kIsViewable)
        found.push_back(Window{children[i], a.x, a.y, a.width, a.height});
    }
    if (children) free_(children);
    return found;
  }

  void MovePointer(int x, int y) {
    motion_(display_, -1, x, y, 0);
    sync_(display_, 0);
  }
  void LeftButton(bool down) {
    button_(display_, 1, down ? 1 : 0, 0);
    sync_(display_, 0);
  }

 private:
  using ErrorHandler = int (*)(void*, void*);
  // While it lives, X errors are passed over; the previous handler is put back after.
  struct IgnoringErrors {
    explicit IgnoringErrors(const TestX11& x) : x(x) { previous = x.setErrorHandler_(&Ignore); }
    ~IgnoringErrors() {
      x.sync_(x.display_, 0);
      x.setErrorHandler_(previous);
    }
    static int Ignore(void*, void*) { return 0; }
    const TestX11& x;
    ErrorHandler previous;
  };

  // The leading fields of Xlib's XWindowAttributes, padded to more than its whole size.
  struct Attributes {
    int x, y, width, height, border_width, depth;
    void* visual;
    unsigned long root;
    int c_class, bit_gravity, win_gravity, backing_store;
    unsigned long backing_planes, backing_pixel;
    int save_under;
    unsigned long colormap;
    int map_installed, map_state;
    long all_event_masks, your_event_mask, do_not_propagate_mask;
    int override_redirect;
    void* screen;
    char spare[64];
  };
  template <typename F>
  static void Load(void* library, const char* name, F& fn) {
    fn = reinterpret_cast<F>(dlsym(library, name));
  }

  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  void* display_ = nullptr;
  void* (*open_)(const char*) = nullptr;
  int (*close_)(void*) = nullptr;
  unsigned long (*root_)(void*) = nullptr;
  int (*width_)(void*, int) = nullptr;
  int (*height_)(void*, int) = nullptr;
  void* (*getImage_)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
  unsigned long (*getPixel_)(void*, int, int) = nullptr;
  int (*destroyImage_)(void*) = nullptr;
  int (*queryTree_)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*) = nullptr;
  int (*attributes_)(void*, unsigned long, Attributes*) = nullptr;
  int (*free_)(void*) = nullptr;
  int (*sync_)(void*, int) = nullptr;
  ErrorHandler (*setErrorHandler_)(ErrorHandler) = nullptr;
  int (*motion_)(void*, int, int, int, unsigned long) = nullptr;
  int (*button_)(void*, unsigned int, int, unsigned long) = nullptr;
};
