// The table of built-in modules behind the library calls, the error mode, the beep and the
// HTML Help entry.

#include <algorithm>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "platform/winapi/WindowCore.h"

namespace {

// One entry of the table. The same entry sits in both lists of ModuleTable under the same handle,
// but loading and freeing change only the live copy.
struct Module {
  std::string name;  // lower case
  HMODULE handle = 0;
  bool loadedAtStart = false;
  int refs = 0;
  std::vector<std::pair<std::string, FARPROC>> functions;
};

// What the table was built from: the start-up table plus every registration since.
struct ModuleTable {
  // Registrations go to both lists. Lookups by name or handle read `live`, and `base` is the copy
  // ResetBuiltinModules restores from, so its reference counts stay 0.
  std::vector<Module> base;
  std::vector<Module> live;
  // The first module gets 0x10000000, the second 0x10010000. The counter never steps back, so an
  // unregistered module's handle is not given out again.
  HMODULE nextHandle = 0x10000000;
  bool initialized = false;
};

ModuleTable& Table();

// The pointer refers into the vector: adding to, erasing from or reassigning that list invalidates
// it. `name` must already be normalized.
Module* FindIn(std::vector<Module>& list, const std::string& name) {
  for (Module& m : list)
    if (m.name == name) return &m;
  return nullptr;
}

// "USER32" and "user32.DLL" name the same module.
std::string Normalize(const char* name) {
  std::string n = wincore::LowerAscii(name);
  // The directory goes first, so that a dot in it does not count as an extension:
  // "C:\app.v2\USER32" becomes "user32", then "user32.dll".
  size_t slash = n.find_last_of("/\\");
  if (slash != std::string::npos) n = n.substr(slash + 1);
  if (n.find('.') == std::string::npos) n += ".dll";
  return n;
}

void AddModule(ModuleTable& t, const char* name, bool loaded) {
  std::string n = Normalize(name);
  // A repeated name keeps its first handle and flag and uses up no handle.
  if (FindIn(t.base, n)) return;
  Module m;
  m.name = n;
  m.handle = t.nextHandle;
  t.nextHandle += 0x10000;
  m.loadedAtStart = loaded;
  t.base.push_back(m);
}

// Replaces the address when the function is already listed. Function names are compared with case,
// unlike module names; an unknown module is ignored.
void AddFunction(std::vector<Module>& list, const std::string& module, const char* name,
                 FARPROC address) {
  Module* m = FindIn(list, module);
  if (!m) return;
  auto it = std::find_if(m->functions.begin(), m->functions.end(),
                         [&](const auto& f) { return f.first == name; });
  if (it != m->functions.end()) {
    it->second = address;
  } else {
    m->functions.emplace_back(name, address);
  }
}

ModuleTable& Table() {
  static ModuleTable t;
  if (!t.initialized) {
    t.initialized = true;
    AddModule(t, "user32.dll", true);
    AddModule(t, "hhctrl.ocx", true);
    AddFunction(t.base, "user32.dll", "SetLayeredWindowAttributes",
                reinterpret_cast<FARPROC>(&SetLayeredWindowAttributes));
    AddFunction(t.base, "user32.dll", "GetLayeredWindowAttributes",
                reinterpret_cast<FARPROC>(&GetLayeredWindowAttributes));
    AddFunction(t.base, "hhctrl.ocx", "HtmlHelpA", reinterpret_cast<FARPROC>(&HtmlHelpA));
    // Copied only once `base` is complete, so both lists start equal and share their handles.
    t.live = t.base;
  }
  return t;
}

Module* ByHandle(HMODULE h) {
  for (Module& m : Table().live)
    if (m.handle == h) return &m;
  return nullptr;
}

// An entry can be in the table without counting as loaded. GetModuleHandleA and GetProcAddress
// then act as if it were absent, while LoadLibraryA can still find it.
bool Loaded(const Module& m) { return m.loadedAtStart || m.refs > 0; }

// Lies below the first table handle, so ByHandle finds nothing for it and GetProcAddress on it
// gives null.
constexpr HMODULE kProgramModule = 0x400000;
UINT gErrorMode = 0;

}  // namespace

HMODULE GetModuleHandleA(const char* name) {
  if (!name) return kProgramModule;
  Module* m = FindIn(Table().live, Normalize(name));
  return m && Loaded(*m) ? m->handle : 0;
}

// Reads nothing from disk: it raises the count of a table entry, and repeated loads return the
// same handle.
HMODULE LoadLibraryA(const char* name) {
  if (!name || !*name) return 0;
  Module* m = FindIn(Table().live, Normalize(name));
  if (!m) return 0;
  // Stops at the maximum, since incrementing past INT_MAX is undefined.
  if (m->refs < INT_MAX) ++m->refs;
  return m->handle;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  // Ordinals (values below 0x10000 in place of a name) are not in the table.
  if (!name || reinterpret_cast<uintptr_t>(name) < 0x10000) return nullptr;
  Module* m = ByHandle(module);
  if (!m || !Loaded(*m)) return nullptr;
  for (const auto& [fn, address] : m->functions)
    if (fn == name) return address;
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  Module* m = ByHandle(module);
  if (!m) return FALSE;
  if (m->refs > 0) {
    --m->refs;
    return TRUE;
  }
  // With no references left, a start-up module still reports success and stays loaded; any other
  // module reports failure.
  return m->loadedAtStart ? TRUE : FALSE;
}

UINT SetErrorMode(UINT mode) {
  UINT old = gErrorMode;
  gErrorMode = mode;
  return old;
}

int GetModuleFileNameA(HMODULE module, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::string path;
  if (!module || module == kProgramModule) {
    char tmp[4096];
    // readlink writes no terminating zero, so the returned count is the only length of the path.
    ssize_t n = readlink("/proc/self/exe", tmp, sizeof tmp - 1);
    if (n <= 0) return 0;
    path.assign(tmp, static_cast<size_t>(n));
  } else if (Module* m = ByHandle(module)) {
    // Table modules have no directory, so the bare name is the answer, whether loaded or not.
    path = m->name;
  } else {
    return 0;
  }
  // Leaves room for the zero: with size 4, "user32.dll" becomes "use" and 3 is returned.
  int n = std::min<int>(size - 1, static_cast<int>(path.size()));
  std::memcpy(buffer, path.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

void RegisterBuiltinModule(const char* name, bool loadedAtStart) {
  ModuleTable& t = Table();
  std::string n = Normalize(name);
  // A module taken out of `live` alone is still in `base`, so registering it again returns here;
  // ResetBuiltinModules brings it back.
  if (FindIn(t.base, n)) return;
  AddModule(t, name, loadedAtStart);
  if (!FindIn(t.live, n)) t.live.push_back(*FindIn(t.base, n));
}

void RegisterBuiltinFunction(const char* module, const char* name, FARPROC address) {
  if (!name) return;
  ModuleTable& t = Table();
  std::string n = Normalize(module);
  AddFunction(t.base, n, name, address);
  AddFunction(t.live, n, name, address);
}

namespace {

bool EraseFunction(std::vector<Module>& list, const char* module, const char* name) {
  Module* m = FindIn(list, Normalize(module));
  if (!m || !name) return false;
  auto it = std::find_if(m->functions.begin(), m->functions.end(),
                         [&](const auto& f) { return f.first == name; });
  if (it == m->functions.end()) return false;
  m->functions.erase(it);
  return true;
}

bool EraseModule(std::vector<Module>& list, const char* name) {
  std::string n = Normalize(name);
  auto it = std::find_if(list.begin(), list.end(), [&](const Module& m) { return m.name == n; });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

// Both erasures run before the results are combined; a direct || would skip the live list after a
// success in `base`.
bool UnregisterBuiltinModule(const char* name) {
  bool inBase = EraseModule(Table().base, name);
  bool inLive = EraseModule(Table().live, name);
  return inBase || inLive;
}

bool UnregisterBuiltinFunction(const char* module, const char* name) {
  bool inBase = EraseFunction(Table().base, module, name);
  bool inLive = EraseFunction(Table().live, module, name);
  return inBase || inLive;
}

// Touches only `live`, so ResetBuiltinModules undoes it.
bool RemoveBuiltinFunction(const char* module, const char* name) {
  return EraseFunction(Table().live, module, name);
}

bool RemoveBuiltinModule(const char* name) { return EraseModule(Table().live, name); }

// Leaves the reference count alone, so a module with references still counts as loaded.
bool MarkBuiltinModuleNotLoaded(const char* name) {
  Module* m = FindIn(Table().live, Normalize(name));
  if (!m) return false;
  m->loadedAtStart = false;
  return true;
}

// Undoes removals and not-loaded marks and sets the reference counts back to 0; handles of
// registered modules keep their values.
void ResetBuiltinModules() { Table().live = Table().base; }

// -1 means not in the live table, 0 means present without references.
int BuiltinModuleRefCount(const char* name) {
  Module* m = FindIn(Table().live, Normalize(name));
  return m ? m->refs : -1;
}

BOOL MessageBeep(UINT type) {
  wincore::Core& c = wincore::State();
  // Recorded here as well as forwarded, so BeepCount and LastBeepType work even with a screen
  // whose Beep does nothing.
  ++c.beepCount;
  c.lastBeep = type;
  wincore::Screen().Beep(type);
  return TRUE;
}

int BeepCount() { return wincore::State().beepCount; }

HWND HtmlHelpA(HWND, const char* file, UINT command, DWORD_PTR data) {
  // A null file becomes an empty string, because a std::string cannot be built from null.
  wincore::Screen().HtmlHelp(command, file ? file : "", data);
  return 0;
}
UINT LastBeepType() { return wincore::State().lastBeep; }
