// Window classes, creation and destruction, window data, relations and text.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "platform/winapi/WinGdi.h"
#include "platform/winapi/WindowCore.h"

namespace wincore {

namespace {

// Runs when no screen is installed: a screen of the default size whose clock moves only to
// the timer a loop waits for.
class BuiltinScreen : public ScreenDevice {
 public:
  SIZE ScreenSize() const override { return SIZE{1024, 768}; }
  uint64_t NowMs() override { return now_; }
  void Wait(std::optional<uint64_t> deadlineMs) override {
    // With no deadline nothing could ever wake the loop, since this screen produces no input, so
    // it throws instead of hanging the process.
    if (!deadlineMs) throw std::runtime_error("message loop waits for input that cannot come");
    // Jumps straight to the deadline without sleeping. The maximum keeps the clock from running
    // backwards: at 500 with a deadline of 300 it stays at 500.
    now_ = std::max(now_, *deadlineMs);
  }

 private:
  uint64_t now_ = 0;
};

}  // namespace

// Built on first use, so code that runs during static initialisation already finds a complete
// core.
Core& State() {
  static Core core;
  return core;
}

ScreenDevice& Screen() {
  static BuiltinScreen builtin;
  Core& c = State();
  return c.screen ? *c.screen : builtin;
}

uint64_t Now() { return Screen().NowMs(); }

// Null gives an empty string. The result is the key under which classes are stored and looked up,
// so each class lookup has to pass through here. The cast to unsigned char matters because tolower
// is undefined for negative values.
std::string LowerAscii(const char* s) {
  std::string out = s ? s : "";
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

bool SameTextCI(const char* a, const char* b) { return LowerAscii(a) == LowerAscii(b); }

// Treats a window as gone once ncDestroyed is set, although DestroyTree keeps the object in the
// map until the whole tree is finished. The pointer dies with the map entry, so look the handle up
// again after anything that may run a window procedure.
Window* Find(HWND hwnd) {
  if (!hwnd) return nullptr;
  Core& c = State();
  auto it = c.windows.find(hwnd);
  if (it == c.windows.end() || it->second->ncDestroyed) return nullptr;
  return it->second.get();
}

bool IsTopLevel(const Window* w) { return w->parent == 0; }

// Gives null when a parent link leads to a window that Find no longer reports.
Window* Root(Window* w) {
  while (w && w->parent) w = Find(w->parent);
  return w;
}

bool IsVisibleChain(const Window* w) {
  while (w) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!w->parent) return true;
    w = Find(w->parent);
  }
  return false;
}

// The procedure may destroy its own window, so a Window pointer held by the caller is only usable
// afterwards if Find still knows the handle. A dead window answers 0.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  WNDPROC proc = w->proc ? w->proc : DefWindowProcA;
  return proc(hwnd, message, wParam, lParam);
}

// Bottom first. Two passes put the topmost windows above the rest while keeping the stored order
// inside each group: A, B (topmost), C comes out as A, C, B.
std::vector<HWND> ZOrderedTopLevels() {
  Core& c = State();
  std::vector<HWND> out;
  out.reserve(c.topLevels.size());
  for (HWND h : c.topLevels)
    if (Window* w = Find(h); w && !(w->exStyle & WS_EX_TOPMOST)) out.push_back(h);
  for (HWND h : c.topLevels)
    if (Window* w = Find(h); w && (w->exStyle & WS_EX_TOPMOST)) out.push_back(h);
  return out;
}

// Parent before children, siblings bottom to top, with the root itself at index 0. Read backwards,
// the list gives children before their parents, which DestroyTree relies on.
void PaintOrder(Window* root, std::vector<Window*>& out) {
  out.push_back(root);
  for (HWND h : root->children)
    if (Window* child = Find(h)) PaintOrder(child, out);
}

}  // namespace wincore

using namespace wincore;

// --- Classes -------------------------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName) return 0;
  Core& c = State();
  std::string key = LowerAscii(wc->lpszClassName);
  if (c.classes.count(key)) return 0;
  auto cls = std::make_unique<WindowClass>();
  cls->name = wc->lpszClassName;
  cls->wc = *wc;
  // The caller's strings need not outlive this call, so the pointers are dropped. GetClassInfoA
  // supplies the name from the copy in cls->name and reports a null menu name.
  cls->wc.lpszClassName = nullptr;
  cls->wc.lpszMenuName = nullptr;
  c.classes[key] = std::move(cls);
  static ATOM nextAtom = 0xC000;
  // Counts 0xC000, 0xC001 and so on, then stays at 0xFFFF. Wrapping round would reach 0, which
  // callers read as failure.
  return nextAtom == 0xFFFF ? nextAtom : nextAtom++;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
  Core& c = State();
  auto it = c.classes.find(LowerAscii(className));
  if (it == c.classes.end()) return FALSE;
  // Each window holds a bare pointer to its class, so erasing a class that is in use would leave
  // those pointers dangling.
  for (auto& [h, w] : c.windows)
    if (w->cls == it->second.get()) return FALSE;  // still in use
  c.classes.erase(it);
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, const char* className, WNDCLASSA* wc) {
  Core& c = State();
  auto it = c.classes.find(LowerAscii(className));
  if (it == c.classes.end()) return FALSE;
  if (wc) {
    *wc = it->second->wc;
    // Points into the class entry itself, so it is valid only until the class is unregistered.
    wc->lpszClassName = it->second->name.c_str();
  }
  return TRUE;
}

int GetClassNameA(HWND hwnd, char* buffer, int size) {
  Window* w = Find(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  // Leaves room for the terminator: a size of 5 and the name "Button" copy "Butt" and return 4.
  int n = std::min<int>(size - 1, static_cast<int>(w->cls->name.size()));
  std::memcpy(buffer, w->cls->name.data(), n);
  buffer[n] = 0;
  return n;
}

// --- Creation and destruction --------------------------------------------------------------

namespace wincore {

int MaxTopLevelExtent(bool horizontal) {
  SIZE s = Screen().ScreenSize();
  // A 1024-pixel side gives 2048 and is raised to 4096; a 3000-pixel side gives 6000.
  return std::max<int>(4096, 2 * (horizontal ? s.cx : s.cy));
}

}  // namespace wincore

namespace {

void DestroyTree(Window* w);

}  // namespace

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param) {
  Core& c = State();
  auto it = c.classes.find(LowerAscii(className));
  if (it == c.classes.end()) return 0;
  Window* parentWindow = Find(parent);
  if ((style & WS_CHILD) && !parentWindow) return 0;
  // An owner is optional, but a nonzero handle that names no live window fails the call instead of
  // being ignored.
  if (parent && !parentWindow) return 0;

  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  w->handle = c.nextHandle++;
  w->cls = it->second.get();
  w->proc = w->cls->wc.lpfnWndProc;
  // The visible bit is held back so that the window stays hidden while its creation messages run;
  // ShowWindow at the end does the showing.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->instance = instance;
  bool child = (style & WS_CHILD) != 0;
  if (child) {
    w->parent = parent;
    // For a child the menu argument carries its control id, which GetDlgItem searches for.
    w->id = static_cast<LONG_PTR>(menu);
  } else if (parentWindow) {
    // An owner is recorded as a top-level window: naming a child as the parent makes that child's
    // root the owner.
    w->owner = Root(parentWindow)->handle;
  }
  static int cascade = 0;
  if (x == CW_USEDEFAULT) {
    // Steps through eight positions, 40, 64 and so on up to 208, then starts again at 40. The
    // caller's y is replaced too.
    x = 40 + 24 * (cascade % 8);
    y = 40 + 24 * (cascade % 8);
    ++cascade;
  }
  // Only the width is tested; a default width also overrides whatever height was passed.
  if (width == CW_USEDEFAULT) {
    width = 640;
    height = 480;
  }
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (!child) {
    width = std::min(width, MaxTopLevelExtent(true));
    height = std::min(height, MaxTopLevelExtent(false));
  }
  w->rect = RECT{x, y, x + width, y + height};
  w->normalRect = w->rect;
  w->insets = ComputeInsets(w->style, w->exStyle, !child);
  w->frameDirty = true;
  w->invalid = true;
  w->erase = true;
  w->invalidRect = RECT{0, 0, width, height};
  HWND handle = w->handle;
  // The window must be in the map before the first message, because CallProc finds it by handle.
  // Moving the unique_ptr does not move the object, so w stays valid.
  c.windows[handle] = std::move(owned);
  if (child) {
    parentWindow->children.push_back(handle);
  } else {
    c.topLevels.push_back(handle);
    EnsureFrameBuffer(w);
  }

  std::string name = windowName ? windowName : "";
  // The structure lists height before width and y before x. It carries the requested style,
  // visible bit included, and its pointers into local strings are good only while the two creation
  // messages run.
  CREATESTRUCTA cs{param,  instance, menu,  parent,        height,     width,
                   y,      x,        static_cast<LONG>(style), name.c_str(),
                   w->cls->name.c_str(), exStyle};
  // Zero from WM_NCCREATE refuses the window, while WM_CREATE refuses it with -1. The window may
  // also destroy itself in any of these messages, hence the check after each one.
  if (!CallProc(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (Window* dead = Find(handle)) DestroyTree(dead);
    return 0;
  }
  if (!Find(handle)) return 0;
  if (CallProc(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(handle);
    return 0;
  }
  w = Find(handle);
  if (!w) return 0;
  RECT client;
  GetClientRect(handle, &client);
  CallProc(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  if (!Find(handle)) return 0;
  POINT origin{0, 0};
  if (child) {
    // A child's rect is in its parent's client coordinates, so adding the insets gives its client
    // origin there: left 10 with an inset of 2 gives 12. A top-level window reports screen
    // coordinates.
    origin = POINT{w->rect.left + w->insets.left, w->rect.top + w->insets.top};
  } else {
    ClientToScreen(handle, &origin);
  }
  CallProc(handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  if (!Find(handle)) return 0;
  if (style & WS_VISIBLE) ShowWindow(handle, child ? SW_SHOWNA : SW_SHOW);
  return Find(handle) ? handle : 0;
}

namespace {

// Sends WM_DESTROY parent first, WM_NCDESTROY children first, and unlinks the tree.
void DestroyTree(Window* w) {
  Core& c = State();
  std::vector<Window*> tree;
  PaintOrder(w, tree);
  // The whole tree is flagged before any message goes out, so a DestroyWindow call on one of these
  // windows from a handler returns at once instead of tearing it down a second time.
  for (Window* each : tree) each->destroying = true;
  for (Window* each : tree) {
    DropTimersOf(each->handle);
    DropMessagesOf(each->handle);
    ForgetWindowInput(each->handle);
  }
  for (Window* each : tree) CallProc(each->handle, WM_DESTROY, 0, 0);
  // The procedures may have created or destroyed windows meanwhile: walk the tree again.
  tree.clear();
  PaintOrder(w, tree);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    Window* each = *it;
    CallProc(each->handle, WM_NCDESTROY, 0, 0);
    // From here on Find denies the window, though the object lives on until the erase at the end,
    // so the remaining pointers in the tree stay usable.
    each->ncDestroyed = true;
    // Done a second time because the destroy handlers may have set timers or taken input again
    // since the first pass.
    ForgetWindowInput(each->handle);
    DropTimersOf(each->handle);
  }
  HWND handle = w->handle;
  if (w->parent) {
    auto itw = c.windows.find(w->parent);
    if (itw != c.windows.end()) {
      auto& siblings = itw->second->children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), handle), siblings.end());
    }
  } else {
    c.topLevels.erase(std::remove(c.topLevels.begin(), c.topLevels.end(), handle),
                      c.topLevels.end());
  }
  // Frees the windows, w included, so this has to come after the unlinking and w must not be
  // touched afterwards.
  for (Window* each : tree) c.windows.erase(each->handle);
}

}  // namespace

BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (w->destroying) return TRUE;
  Core& c = State();
  // Owned windows go first.
  if (IsTopLevel(w)) {
    // Handles are collected first because each nested DestroyWindow removes entries from
    // topLevels, which would break a loop running over it.
    std::vector<HWND> ownedWindows;
    for (HWND h : c.topLevels)
      if (Window* o = Find(h); o && o->owner == hwnd) ownedWindows.push_back(h);
    for (HWND h : ownedWindows) DestroyWindow(h);
    w = Find(hwnd);
    if (!w) return TRUE;
  }
  w->destroying = true;
  if (w->style & WS_VISIBLE) {
    if (IsTopLevel(w)) {
      w->style &= ~WS_VISIBLE;
      NotifyChanged(w);
    } else {
      // The visible bit goes first, then the parent repaints the area the child covered. The rect
      // can be passed as it is because it is already in the parent's client coordinates.
      RECT r = w->rect;
      w->style &= ~WS_VISIBLE;
      InvalidateRect(w->parent, &r, TRUE);
    }
  }
  if (c.focus && (c.focus == hwnd || IsChild(hwnd, c.focus))) ChangeFocus(0);
  if (c.active == hwnd) ActivateAnotherThan(hwnd);
  // Moving the focus or the activation can run window procedures, so the pointer is fetched again.
  w = Find(hwnd);
  if (!w) return TRUE;
  if (IsTopLevel(w)) NotifyChanged(w);
  DestroyTree(w);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) != nullptr; }

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && IsVisibleChain(w);
}

// Looks at the window's own bit only, whereas IsWindowVisible follows the whole parent chain.
BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable && wasDisabled) {
    w->style &= ~WS_DISABLED;
    CallProc(hwnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    Core& c = State();
    // Sent while the window is still enabled, so it can end what it is doing; it may also destroy
    // itself here, hence the new lookup.
    CallProc(hwnd, WM_CANCELMODE, 0, 0);
    if (!(w = Find(hwnd))) return wasDisabled;
    w->style |= WS_DISABLED;
    if (c.focus && (c.focus == hwnd || IsChild(hwnd, c.focus))) ChangeFocus(0);
    // A disabled window and its children take no input, a held capture included.
    if (c.capture && (c.capture == hwnd || IsChild(hwnd, c.capture))) ReleaseCapture();
    CallProc(hwnd, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled;
}

// Follows parent links only: owned windows do not count, and a window is not its own child.
BOOL IsChild(HWND parent, HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w || !parent) return FALSE;
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->minimized;
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->maximized;
}

HWND GetParent(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  return w->parent ? w->parent : w->owner;
}

HWND SetParent(HWND hwnd, HWND newParent) {
  Window* w = Find(hwnd);
  Window* p = Find(newParent);
  // Moving a window under itself or one of its descendants would close the parent links into a
  // ring, and Root and IsVisibleChain would never finish.
  if (!w || (newParent && !p) || hwnd == newParent || IsChild(hwnd, newParent)) return 0;
  Core& c = State();
  HWND old = w->parent;
  bool wasVisible = IsVisibleChain(w);
  if (wasVisible && old) {
    RECT r = w->rect;
    InvalidateRect(old, &r, TRUE);
  }
  if (old) {
    Window* op = Find(old);
    auto& siblings = op->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
  } else {
    c.topLevels.erase(std::remove(c.topLevels.begin(), c.topLevels.end(), hwnd),
                      c.topLevels.end());
    NotifyChanged(w);
    // A child draws into its top-level window's buffer, so its own is given up; clear alone would
    // keep the memory reserved.
    w->frame.clear();
    w->frame.shrink_to_fit();
    w->frameWidth = w->frameHeight = 0;
  }
  if (p) {
    w->parent = newParent;
    w->owner = 0;
    w->style |= WS_CHILD;
    w->style &= ~WS_POPUP;
    p->children.push_back(hwnd);
  } else {
    w->parent = 0;
    w->style &= ~WS_CHILD;
    c.topLevels.push_back(hwnd);
    EnsureFrameBuffer(w);
  }
  // The frame depends on the style bits just changed and on whether the window is top-level, so it
  // is computed after both are settled.
  w->insets = ComputeInsets(w->style, w->exStyle, !w->parent);
  InvalidateWhole(w);
  if (!w->parent) NotifyChanged(w);
  // A former top-level window had no parent, so 0 can also be the result of a successful call.
  return old;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  if (cmd == GW_OWNER) return w->owner;
  if (cmd == GW_CHILD) return w->children.empty() ? 0 : w->children.back();
  std::vector<HWND> siblings;
  if (w->parent) {
    siblings = Find(w->parent)->children;
  } else {
    siblings = ZOrderedTopLevels();
  }
  // siblings run bottom first; GetWindow speaks top first.
  std::reverse(siblings.begin(), siblings.end());
  // With A, B, C stored bottom first, the reversed list is C, B, A: the next window after C is B,
  // and C has no previous one.
  auto it = std::find(siblings.begin(), siblings.end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST: return siblings.front();
    case GW_HWNDLAST: return siblings.back();
    case GW_HWNDNEXT: return (it != siblings.end() && it + 1 != siblings.end()) ? *(it + 1) : 0;
    case GW_HWNDPREV: return (it != siblings.end() && it != siblings.begin()) ? *(it - 1) : 0;
    default: return 0;
  }
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (flags) {
    case GA_PARENT: return w->parent;
    case GA_ROOT: return Root(w)->handle;
    case GA_ROOTOWNER: {
      Window* r = Root(w);
      while (r->owner && Find(r->owner)) r = Find(r->owner);
      return r->handle;
    }
    default: return 0;
  }
}

HWND GetDlgItem(HWND parent, int id) {
  Window* p = Find(parent);
  if (!p) return 0;
  for (HWND h : p->children)
    if (Window* child = Find(h); child && child->id == id) return h;
  return 0;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->parent ? static_cast<int>(w->id) : 0;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  std::vector<HWND> order = ZOrderedTopLevels();
  // Works on a snapshot of handles, top window first, and skips those that an earlier callback
  // destroyed. A callback returning zero stops the walk and makes the result FALSE.
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (IsWindow(*it) && !proc(*it, param)) return FALSE;
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  Window* p = Find(parent);
  if (!p || !proc) return FALSE;
  std::vector<Window*> tree;
  PaintOrder(p, tree);
  std::vector<HWND> handles;
  // Starts at 1 to leave out the parent itself. Handles replace the pointers because a callback
  // may destroy windows later in the list.
  for (size_t i = 1; i < tree.size(); ++i) handles.push_back(tree[i]->handle);
  for (HWND h : handles)
    if (IsWindow(h) && !proc(h, param)) return FALSE;
  return TRUE;
}

// --- Window data ---------------------------------------------------------------------------

namespace {

// On a 64-bit build WS_POPUP, 0x80000000, becomes 0xFFFFFFFF80000000, the same negative number a
// 32-bit LONG would hold.
LONG_PTR Sign32(DWORD v) { return static_cast<LONG_PTR>(static_cast<int32_t>(v)); }

}  // namespace

LONG_PTR GetWindowLongA(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return static_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT: return static_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWL_ID: return w->id;
    case GWL_STYLE: return Sign32(w->style);
    case GWL_EXSTYLE: return Sign32(w->exStyle);
    case GWL_USERDATA: return w->userData;
    default: return 0;
  }
}

LONG_PTR SetWindowLongA(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  LONG_PTR old = GetWindowLongA(hwnd, index);
  switch (index) {
    case GWL_WNDPROC:
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWL_HINSTANCE: w->instance = static_cast<HINSTANCE>(value); break;
    case GWL_HWNDPARENT:
      // Changes the owner of a top-level window only, never a child's parent, which is SetParent's
      // work. A handle without a live window clears the owner.
      if (!w->parent) w->owner = Find(static_cast<HWND>(value)) ? static_cast<HWND>(value) : 0;
      break;
    case GWL_ID: w->id = value; break;
    case GWL_USERDATA: w->userData = value; break;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      // The procedure gets a pointer to this structure and may alter styleNew; what it leaves
      // there is what gets stored. The cast drops the sign extension that GetWindowLongA added.
      STYLESTRUCT ss{static_cast<DWORD>(old), static_cast<DWORD>(value)};
      CallProc(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
      w = Find(hwnd);
      if (!w) return old;
      if (index == GWL_STYLE) {
        // The visible bit follows ShowWindow, not this call.
        w->style = (ss.styleNew & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
      } else {
        w->exStyle = ss.styleNew;
        if (!(w->exStyle & WS_EX_LAYERED)) w->layeredSet = false;
      }
      // WM_STYLECHANGED must report the style as stored, which can differ from the request in the
      // visible bit.
      ss.styleNew = index == GWL_STYLE ? w->style : w->exStyle;
      CallProc(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
      if ((w = Find(hwnd)) && IsTopLevel(w)) NotifyChanged(w);
      break;
    }
    default: return 0;
  }
  return old;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  return proc(hwnd, message, wParam, lParam);
}

BOOL SetWindowTextA(HWND hwnd, const char* text) {
  if (!IsWindow(hwnd)) return FALSE;
  // Text travels by message, so a window's own procedure can handle it. Null is sent as an empty
  // string.
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE
                                                                                      : FALSE;
}

int GetWindowTextA(HWND hwnd, char* buffer, int size) {
  if (!IsWindow(hwnd) || !buffer || size <= 0) return 0;
  return static_cast<int>(
      SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
  if (!IsWindow(hwnd)) return 0;
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

HWND FindWindowA(const char* className, const char* windowName) {
  std::vector<HWND> order = ZOrderedTopLevels();
  // Runs from the top window down, so the highest match wins. A null class name or title matches
  // every window; the title is read from the stored text without sending a message.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Window* w = Find(*it);
    if (!w || w->destroying) continue;
    if (className && !SameTextCI(className, w->cls->name.c_str())) continue;
    if (windowName && w->text != windowName) continue;
    return w->handle;
  }
  return 0;
}

// --- Reset ---------------------------------------------------------------------------------

void ResetWindowCore() {
  // Registered classes, the handle counter and the installed screen are left as they are, so
  // handles from before a reset are not given out again.
  Core& c = State();
  while (!c.topLevels.empty()) {
    HWND h = c.topLevels.back();
    if (Find(h)) {
      // DestroyWindow returns at once for a window already flagged, so the flag is cleared to make
      // it run in full.
      Find(h)->destroying = false;
      DestroyWindow(h);
    }
    // Removes the handle even if the window is still listed, so each round makes progress and the
    // loop can end.
    c.topLevels.erase(std::remove(c.topLevels.begin(), c.topLevels.end(), h), c.topLevels.end());
  }
  c.windows.clear();
  for (auto& [hdc, owner] : c.dcs) DeleteDC(hdc);
  c.dcs.clear();
  c.queue.clear();
  c.quitPending = false;
  c.quitCode = 0;
  c.timers.clear();
  c.focus = c.capture = c.active = 0;
  c.appActive = false;
  std::memset(c.keys, 0, sizeof c.keys);
  c.cursor = POINT{};
  c.drag = Drag{};
  c.lastClick = LastClick{};
  c.beepCount = 0;
  c.lastBeep = 0;
}

// Keeps the bare pointer without taking ownership, so the screen must outlive its use here. Null
// brings back the built-in screen.
void InstallScreen(ScreenDevice* screen) { State().screen = screen; }

// Null while the built-in screen is in use; Screen() is the call that always yields a device.
ScreenDevice* CurrentScreen() { return State().screen; }
