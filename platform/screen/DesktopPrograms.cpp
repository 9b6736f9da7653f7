/*
 * Spawns programs without a shell and keeps their ids in one list shared by the whole process.
 * Starting, querying and ending all begin by collecting children that have exited, so an id still
 * found in the list belongs to an uncollected child. HelpViewers keeps its own record of file and
 * context on top of that list.
 */
#include "platform/screen/DesktopPrograms.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

extern char** environ;

namespace {

std::vector<pid_t>& Started() {
  static std::vector<pid_t> started;
  return started;
}

void CollectEnded() {
  // waitpid gives 0 while the child runs; its id once it has ended, or -1 on an error, drops it
  // from the list.
  std::erase_if(Started(), [](pid_t child) { return waitpid(child, nullptr, WNOHANG) != 0; });
}

}  // namespace

pid_t StartDesktopProgram(const std::vector<std::string>& arguments) {
  CollectEnded();
  if (arguments.empty() || arguments[0].empty()) return 0;
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
  Started().push_back(pid);
  return pid;
}

bool DesktopProgramRunning(pid_t pid) {
  CollectEnded();
  return pid > 0 && std::find(Started().begin(), Started().end(), pid) != Started().end();
}

void EndDesktopProgram(pid_t pid) {
  // A child not yet collected keeps its id, so the signal cannot reach a stranger.
  if (!DesktopProgramRunning(pid)) return;
  kill(pid, SIGTERM);
  CollectEnded();
}

void HelpViewers::Open(const std::string& file, unsigned long context) {
  // A name that starts like an option would be read as one by the viewer.
  if (file.empty() || file[0] == '-') return;
  // Ended viewers are forgotten first; otherwise a closed viewer's entry would match below and the
  // file could not be opened again.
  std::erase_if(viewers_, [](const Viewer& v) { return !DesktopProgramRunning(v.pid); });
  for (const Viewer& v : viewers_)
    if (v.file == file && v.context == context) return;
  std::vector<std::string> viewer{"xchm"};
  if (context != 0) viewer.push_back("--contextid=" + std::to_string(context));
  viewer.push_back(file);
  pid_t pid = StartDesktopProgram(viewer);
  if (!pid) pid = StartDesktopProgram({"xdg-open", file});
  if (pid) viewers_.push_back(Viewer{pid, file, context});
}

void HelpViewers::CloseAll() {
  for (const Viewer& v : viewers_) EndDesktopProgram(v.pid);
  viewers_.clear();
}
