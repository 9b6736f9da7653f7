#pragma once
// Measuring in a fresh process: the benchmark program started again with arguments that
// choose its child's side, and the fields of /proc/self/status that side reads (a fresh
// process's VmHWM is the peak of its own resident set, nothing inherited).

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// A field of /proc/self/status, in KiB; -1 when missing.
inline long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::stol(line.substr(n + 1));
  return -1;
}

// Runs this program again with `arguments` and waits for it. Its standard output goes to
// `output` when one is given, else to ours. True when it ran and exited with status 0.
inline bool RunThisProgram(const std::vector<std::string>& arguments, std::string* output = nullptr) {
  std::string self(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) return false;
  self.resize(size_t(n));
  std::vector<std::string> words = arguments;
  std::vector<char*> argv{self.data()};
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int pipeEnds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    if (pipe(pipeEnds) != 0) return false;
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  }
  std::fflush(stdout);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    close(pipeEnds[1]);
    char buffer[256];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      output->append(buffer, size_t(got));
    }
    close(pipeEnds[0]);
  }
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace bench
