/* Runs a program and reports the peak resident memory of that program's own
 * image, for bench/whole_run.sh. Usage: peak_memory PROGRAM [ARG...]
 * Standard input and output pass through to the program; the figures go to
 * standard error as one line: "VmHWM=<KiB> maxrss=<KiB> Pss=<KiB> Anonymous=<KiB>".
 *
 * VmHWM is read from /proc/PID/status while the program stands at its exit
 * (stopped by ptrace with PTRACE_O_TRACEEXIT): the high-water mark of the
 * resident set of the address space that exec gave it. maxrss is what
 * wait4 reports afterwards (what /usr/bin/time -f %M shows). It is not the
 * program's own peak: the kernel folds into it the resident set of the
 * forked copy of the parent that ran before exec (a parent of 50 MiB gives
 * a small child a maxrss of 50 MiB), and for the small runs measured here
 * it comes out 100 to 200 KiB below VmHWM. Both count every page
 * mapped into the program, also the pages of shared libraries and of the
 * program file that sit in the page cache, and the kernel maps up to 64 KiB
 * of those around each page the program touches (fault-around), so both
 * vary by some 100 KiB with where the libraries land. Pss (that memory
 * divided among the processes that map it) and Anonymous (the heap, the
 * stack and the written data: the memory the process has for itself) are
 * read at the same moment, at exit, not at the peak.
 *
 * With PEAK_MEMORY_MAPS set in the environment it also lists, at the same
 * moment, the resident KiB of each mapping (from /proc/PID/smaps), to show
 * where the memory goes.
 *
 * Build: gcc -O2 -o peak_memory peak_memory.c
 */
#define _GNU_SOURCE
#include <ctype.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

/* Returns the KiB figure of the line NAME in /proc/PID/FILE, or -1. */
static long proc_field(pid_t pid, const char* file_name, const char* name) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/%s", (int)pid, file_name);
  FILE* file = fopen(path, "r");
  if (file == NULL) return -1;
  char line[256];
  long value = -1;
  size_t length = strlen(name);
  while (fgets(line, sizeof line, file) != NULL)
    if (strncmp(line, name, length) == 0 && line[length] == ':') value = atol(line + length + 1);
  fclose(file);
  return value;
}

/* Lists "Rss KiB  mapping" for every mapping with resident pages. */
static void list_mappings(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/smaps", (int)pid);
  FILE* file = fopen(path, "r");
  if (file == NULL) return;
  char line[512], mapping[512] = "";
  while (fgets(line, sizeof line, file) != NULL) {
    long kib;
    if (sscanf(line, "Rss: %ld kB", &kib) == 1) {
      if (kib > 0) fprintf(stderr, "%6ld KiB  %s", kib, mapping);
    } else if (isxdigit((unsigned char)line[0]) && !isupper((unsigned char)line[0])) {
      /* A mapping's first line: "start-end perms offset dev inode [path]". */
      snprintf(mapping, sizeof mapping, "%s", line);
    }
  }
  fclose(file);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: peak_memory PROGRAM [ARG...]\n");
    return 2;
  }
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, NULL, NULL);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status;
  /* The stop at exec. */
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return 2;
  ptrace(PTRACE_SETOPTIONS, pid, NULL, (void*)(long)(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
  ptrace(PTRACE_CONT, pid, NULL, NULL);
  long peak = -1, anonymous = -1, proportional = -1;
  struct rusage usage;
  for (;;) {
    if (wait4(pid, &status, 0, &usage) != pid) return 2;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    int deliver = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      peak = proc_field(pid, "status", "VmHWM");
      anonymous = proc_field(pid, "smaps_rollup", "Anonymous");
      proportional = proc_field(pid, "smaps_rollup", "Pss");
      if (getenv("PEAK_MEMORY_MAPS") != NULL) list_mappings(pid);
    } else if (WIFSTOPPED(status) && WSTOPSIG(status) != SIGTRAP)
      deliver = WSTOPSIG(status);
    ptrace(PTRACE_CONT, pid, NULL, (void*)(long)deliver);
  }
  fprintf(stderr, "VmHWM=%ld maxrss=%ld Pss=%ld Anonymous=%ld\n", peak, usage.ru_maxrss,
          proportional, anonymous);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
