// A helper process for the child-process tests.
//   wait-term MARKER   prints "ready" once its SIGTERM handler is in place,
//                      and on SIGTERM writes "TERM" to MARKER and exits 0.
//   spawn-child MARKER starts "wait-term MARKER" with the parent-death signal,
//                      prints the child's pid once the child is ready, then
//                      waits to be killed.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "webframe/paths.h"
#include "webframe/process.h"

namespace {

volatile sig_atomic_t g_term = 0;

void on_term(int) {
  g_term = 1;
}

int wait_term(const char* marker) {
  struct sigaction sa {};
  sa.sa_handler = on_term;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  sigprocmask(SIG_BLOCK, &block, &old);
  std::puts("ready");
  std::fflush(stdout);
  while (!g_term) sigsuspend(&old);
  const int fd = open(marker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 2;
  const bool written = write(fd, "TERM", 4) == 4;
  close(fd);
  return written ? 0 : 3;
}

std::string read_line(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

int spawn_child(const char* marker) {
  auto self = webframe::executable_path();
  if (!self) return 10;
  webframe::SpawnOptions o;
  o.program = *self;
  o.args = {"wait-term", marker};
  o.pipe_output = true;
  o.parent_death_signal = true;
  o.kill_on_release = false;
  auto child = webframe::ChildProcess::spawn(o);
  if (!child) {
    std::fprintf(stderr, "spawn failed: %s\n", child.error().c_str());
    return 11;
  }
  const int out = child->take_stdout();
  if (read_line(out) != "ready") return 12;
  std::printf("%d\n", child->pid());
  std::fflush(stdout);
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "wait-term") == 0) return wait_term(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "spawn-child") == 0) return spawn_child(argv[2]);
  std::fprintf(stderr, "usage: %s wait-term|spawn-child MARKER\n", argv[0]);
  return 64;
}
