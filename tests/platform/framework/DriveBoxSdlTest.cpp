// The drive box's drop-down on the SDL screen of a real X server without a window manager,
// where SDL hands the input focus to every window it shows.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/framework/FileCtrl.h"
#include "platform/framework/Forms.h"
#include "platform/screen/SdlScreen.h"
#include "tests/support/SdlScenario.h"
#include "tests/support/TestX11.h"

namespace fs = std::filesystem;

namespace {

#define CHECK(cond) SCENARIO_CHECK(errors, cond)

void PushKey(SDL_Keycode key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = key;
  SDL_PushEvent(&e);
}

void PushKeyPress(SDL_Keycode key) {
  PushKey(key, true);
  PushKey(key, false);
}

// A press and release at a screen point as SDL reports it, relative to the SDL window: for
// servers where the pointer cannot be driven.
void PushClick(SDL_Window* window, POINT screenPoint) {
  int x = 0, y = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(window);
  e.motion.x = screenPoint.x - x;
  e.motion.y = screenPoint.y - y;
  SDL_PushEvent(&e);
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event b{};
    b.type = type;
    b.button.windowID = SDL_GetWindowID(window);
    b.button.button = SDL_BUTTON_LEFT;
    b.button.x = screenPoint.x - x;
    b.button.y = screenPoint.y - y;
    SDL_PushEvent(&b);
  }
}

std::string DropDownScenario(SdlScreen& screen) {
  std::string errors;
  const fs::path root = fs::temp_directory_path() / ("corvatel-drive-sdl-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "album");
  std::ofstream(root / "plage.bmp") << "x";
  fs::current_path("/");

  FormsInitialization();
  FileCtrlInitialization();
  auto* form = new TForm(Application);
  form->SetBorderStyle(bsNone);
  form->SetBounds(100, 100, 420, 200);
  auto* drive = new TDriveComboBox(form);
  drive->SetParent(form);
  drive->SetBounds(10, 10, 200, 19);
  auto* dirs = new TDirectoryListBox(form);
  dirs->SetParent(form);
  dirs->SetBounds(10, 40, 190, 150);
  auto* files = new TFileListBox(form);
  files->SetParent(form);
  files->SetBounds(210, 40, 190, 150);
  dirs->SetFileList(files);
  drive->SetDrives({{"/", ""}, {root.string(), "Photos"}});
  drive->SetDirList(dirs);
  form->Show();
  drive->SetFocus();

  // The pointer is driven through the server where it can be, as a user's would be.
  const char* display = std::getenv("DISPLAY");
  TestX11 x11(display ? display : "");
  auto click = [&](SDL_Window* window, POINT p) {
    if (!x11.CanFakeInput()) return PushClick(window, p);
    x11.MovePointer(p.x, p.y);
    x11.LeftButton(true);
    x11.LeftButton(false);
  };

  SDL_Window* native = nullptr;
  auto keysOnForm = [&] {
    return sdl_scenario::PumpUntil(screen, [&] {
      native = screen.NativeWindow(form->Handle());
      return native && SDL_GetKeyboardFocus() == native;
    });
  };
  CHECK(keysOnForm());
  if (!native) return errors + "the form has no SDL window\n";
  // Open once the input has come through the server, and still open after the focus events
  // of its showing, the form active, the keys on it.
  auto staysOpen = [&](const char* how) {
    if (!sdl_scenario::PumpUntil(screen, [&] { return drive->DroppedDown(); }))
      errors += std::string(how) + ": the list did not open\n";
    sdl_scenario::PumpFor(screen, 300);
    if (!drive->DroppedDown()) errors += std::string(how) + ": the list did not stay open\n";
    if (GetActiveWindow() != form->Handle()) errors += std::string(how) + ": the form lost the activation\n";
    if (!keysOnForm()) errors += std::string(how) + ": the form lost the keyboard\n";
  };
  auto closes = [&](const char* how) {
    if (!sdl_scenario::PumpUntil(screen, [&] { return !drive->DroppedDown(); }))
      errors += std::string(how) + ": the list stays open\n";
    if (!keysOnForm()) errors += std::string(how) + ": the keys are lost\n";
    if (!drive->Focused()) errors += std::string(how) + ": the drive box lost the focus\n";
  };
  auto listed = [&](const std::string& name) {
    return std::find(files->Items().begin(), files->Items().end(), name) != files->Items().end();
  };

  // Opened by a click on the arrow, picked with the keyboard.
  click(native, drive->ClientToScreen(POINT{drive->Width() - 8, 9}));
  staysOpen("click on the arrow");
  PushKeyPress(SDLK_DOWN);
  PushKeyPress(SDLK_RETURN);
  closes("Enter");
  CHECK(drive->Drive() == root.string());
  CHECK(dirs->Directory() == root.string());
  CHECK(listed("plage.bmp"));

  // F4 opens, Esc closes without a choice.
  PushKeyPress(SDLK_F4);
  staysOpen("F4");
  PushKeyPress(SDLK_UP);
  PushKeyPress(SDLK_ESCAPE);
  closes("Esc");
  CHECK(drive->Drive() == root.string());

  // Alt+Down opens; a click on the first entry, in the list's own window, picks it.
  PushKey(SDLK_LALT, true);
  PushKeyPress(SDLK_DOWN);
  PushKey(SDLK_LALT, false);
  staysOpen("Alt+Down");
  HWND list = FindWindowA("CorvatelDriveDropDown", nullptr);
  SDL_Window* listWindow = list ? screen.NativeWindow(list) : nullptr;
  CHECK(listWindow != nullptr);
  if (listWindow) {
    click(listWindow, drive->ClientToScreen(POINT{20, drive->Height() + 1 + drive->ItemHeight() / 2}));
    closes("click on an entry");
    CHECK(drive->Drive() == "/");
    CHECK(dirs->Directory() == "/");
    CHECK(!listed("plage.bmp"));
  }

  // A click elsewhere, on the form or off every window, closes it and changes nothing.
  const POINT elsewhere[] = {{form->Left() + 400, form->Top() + 20}, {form->Left() + 500, form->Top() + 300}};
  for (POINT p : elsewhere) {
    click(native, drive->ClientToScreen(POINT{drive->Width() - 8, 9}));
    staysOpen("another click on the arrow");
    click(native, p);
    closes("click elsewhere");
    CHECK(drive->Drive() == "/");
  }

  FormsFinalization();
  fs::remove_all(root);
  return errors;
}

TEST(DriveBoxSdlTest, DropDownStaysOpenAndPicksByKeyAndClick) { RUN_SDL_SCENARIO(DropDownScenario); }

}  // namespace
