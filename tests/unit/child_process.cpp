/*
 * Forks a child, points its standard output and error at two temporary files, and runs the given
 * function there. The parent waits for the child to end before it reads the files. Because they
 * are files and not pipes, the child can write a lot without blocking on a reader.
 */
#include "child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::string read_all(FILE* file) {
  std::string text;
  // The child shares this file's offset and leaves it at the end of what it wrote.
  std::rewind(file);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, n);
  std::fclose(file);
  return text;
}

}  // namespace

child_result run_in_child(const std::function<void()>& body) {
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  child_result result;
  if (out == nullptr || err == nullptr)
    return result;
  // Anything still buffered would otherwise be written twice, once by the child.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    body();
    std::exit(99);
  }
  int wait_status = 0;
  if (pid > 0 && waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status)) {
    result.status = WEXITSTATUS(wait_status);
  }
  result.out = read_all(out);
  result.err = read_all(err);
  return result;
}
