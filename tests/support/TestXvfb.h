#pragma once
// An Xvfb of a test's own, stopped when the object goes. The display number comes back
// through -displayfd once the server accepts connections.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// Called in a child of the test right after fork: the child ends with the test process, so
// that a test that dies leaves no server or program behind holding CTest's output pipe,
// which CTest would wait on until its timeout.
inline void EndWithTheTest(pid_t test) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != test) _exit(125);
}

class TestXvfb {
 public:
  TestXvfb() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) {
      why = "no /usr/bin/Xvfb";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      why = "pipe failed";
      return;
    }
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      EndWithTheTest(test);
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char ch;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    if (pid_ < 0 || number.empty()) {
      why = "Xvfb did not start";
      return;
    }
    display = ":" + number;
  }
  ~TestXvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  TestXvfb(const TestXvfb&) = delete;
  TestXvfb& operator=(const TestXvfb&) = delete;

  std::string display;  // ":N"; empty when no server started
  std::string why;      // why not

 private:
  pid_t pid_ = -1;
};
