#pragma once
// Programs started on the desktop's behalf (the link opener, the help viewer). Each is
// looked up on the PATH and given an argument list, never a command line for a shell.
// Those that have ended are collected at the next start, without waiting; other children
// of the process are left to whoever started them.

#include <sys/types.h>

#include <string>
#include <vector>

// The process id, or 0 when the program could not be started.
pid_t StartDesktopProgram(const std::vector<std::string>& arguments);
// True while a program that StartDesktopProgram started runs.
bool DesktopProgramRunning(pid_t pid);
// Asks a program that StartDesktopProgram started to end; other ids are ignored.
void EndDesktopProgram(pid_t pid);

// The help viewers of a screen: a CHM viewer from the PATH (xchm), else the desktop's
// opener. Closing ends the viewers started here, and only those.
class HelpViewers {
 public:
  // Opens `file`, at a help context when it is not 0, unless a viewer started here shows
  // it already. The desktop's opener knows no contexts: it opens the file at its start.
  void Open(const std::string& file, unsigned long context = 0);
  void CloseAll();

 private:
  struct Viewer {
    pid_t pid;
    std::string file;
    unsigned long context;
  };
  std::vector<Viewer> viewers_;
};
