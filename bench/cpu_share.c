/* Runs a program for a while and tells what share of one core it took:
 *   cpu_share SECONDS OUT PROGRAM [ARGUMENTS...]
 * starts PROGRAM with the standard streams it was given, lets it run for
 * SECONDS, ends it with SIGTERM and writes to the file OUT one line,
 * "user_ms system_ms wall_ms percent", from wait4's resource usage of the
 * whole run (start-up included). Exit status 1 when the program could not
 * be started or ended before its time. */
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double milliseconds(struct timeval t) {
  return t.tv_sec * 1000.0 + t.tv_usec / 1000.0;
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: cpu_share SECONDS OUT PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const double seconds = atof(argv[1]);
  const double start = now();
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  struct timespec wait = {(time_t)seconds, (long)((seconds - (time_t)seconds) * 1e9)};
  while (nanosleep(&wait, &wait) != 0) {
  }
  int status = 0;
  struct rusage usage;
  if (waitpid(child, &status, WNOHANG) != 0) {
    fprintf(stderr, "cpu_share: %s ended before its time\n", argv[3]);
    return 1;
  }
  kill(child, SIGTERM);
  if (wait4(child, &status, 0, &usage) != child) return 1;
  const double wall = now() - start;
  const double user = milliseconds(usage.ru_utime);
  const double system = milliseconds(usage.ru_stime);
  FILE* out = fopen(argv[2], "w");
  if (out == NULL) return 1;
  fprintf(out, "%.1f %.1f %.1f %.3f\n", user, system, wall, 100.0 * (user + system) / wall);
  return fclose(out) == 0 ? 0 : 1;
}
