/* Does what the shell line  printf 'REPLY\r' | PROGRAM > out  does, without a
 * shell, so that hyperfine can time a redirected run without the shell's own
 * start-up in the figures: PROGRAM gets a pipe holding REPLY and a carriage
 * return as standard input and the file "out" (created or emptied) as
 * standard output. Exits with PROGRAM's status.
 *
 * Usage: pipe_run REPLY PROGRAM [ARG...]
 * Build: gcc -O2 -o pipe_run pipe_run.c
 */
#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int ends[2];
  if (pipe(ends) != 0) return 2;
  /* The reply is short: it fits the pipe before the program starts. */
  size_t length = strlen(argv[1]);
  if (write(ends[1], argv[1], length) != (ssize_t)length || write(ends[1], "\r", 1) != 1) return 2;
  close(ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "out", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  pid_t pid;
  if (posix_spawn(&pid, argv[2], &actions, NULL, argv + 2, environ) != 0) return 2;
  close(ends[0]);
  int status;
  if (waitpid(pid, &status, 0) != pid) return 2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
