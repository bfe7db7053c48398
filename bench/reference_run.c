/* A yardstick for bench/whole_run.sh, not part of the program: the least a
 * redirected run of quavrix has to do, written in plain C on bare system
 * calls. It reads the reply up to the carriage return, writes the same
 * standard output, seeds the same 24-bit generator from the time of day and
 * writes the same 62-line song file in blocks of 512 bytes. It knows nothing
 * of terminals, line editing, name rules or failures: any error just ends it
 * with status 1.
 *
 * Build: gcc -O2 -o reference_run reference_run.c
 */
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int put(int fd, const char* bytes, size_t count) {
  return write(fd, bytes, count) == (ssize_t)count ? 0 : -1;
}

/* The song file, in blocks of 512 bytes as the program's channel sends it. */
static int file_fd;
static char block[512];
static size_t block_used;

static int flush_block(void) {
  int result = put(file_fd, block, block_used);
  block_used = 0;
  return result;
}

static int file_line(const char* text, size_t length) {
  static const char line_end[2] = {13, 10};
  for (size_t i = 0; i < length + 2; ++i) {
    if (block_used == sizeof block && flush_block() != 0) return -1;
    block[block_used++] = i < length ? text[i] : line_end[i - length];
  }
  return 0;
}

static int file_text(const char* text) {
  return file_line(text, strlen(text));
}

/* The generator: 24-bit state, seeded from the time-of-day value. */
static uint32_t state;

static void seed_from_time_of_day(void) {
  struct timespec now;
  struct tm local;
  clock_gettime(CLOCK_REALTIME, &now);
  localtime_r(&now.tv_sec, &local);
  int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
  long hundredths =
      ((local.tm_hour * 60L + local.tm_min) * 60L + seconds) * 100L + now.tv_nsec / 10000000L;
  float value = (float)((double)hundredths / 100.0);
  double widened = value;
  uint64_t bits;
  memcpy(&bits, &widened, sizeof bits);
  uint32_t word = (uint32_t)((bits >> 48) ^ ((bits >> 32) & 0xFFFF));
  state = word << 8;
}

/* One draw: the next state times 18, rounded half to even, as 0 to 18. */
static unsigned draw_index(void) {
  state = (uint32_t)((0xFD43FDull * state + 0xC39EC3ull) & 0xFFFFFFull);
  uint64_t product = 18ull * state;
  unsigned whole = (unsigned)(product >> 24);
  uint64_t rest = product & 0xFFFFFF;
  if (rest > 0x800000 || (rest == 0x800000 && (whole & 1) != 0)) ++whole;
  return whole;
}

int main(void) {
  static const char symbols[] = " abcdefg123456789+-";
  static const char banner[] =
      "Quavrix\r\nBy Velmo / KTQ\r\n\r\nWhat filename? (do not add .zzm)\r\n";

  seed_from_time_of_day();
  if (put(1, banner, sizeof banner - 1) != 0) return 1;

  char reply[256 + 6];
  size_t length = 0;
  for (;;) {
    char byte;
    if (read(0, &byte, 1) != 1) return 1;
    if (byte == 13) break;
    if (length == 255) return 1;
    reply[length++] = byte;
  }

  char echo[256 + 20];
  memcpy(echo, reply, length);
  memcpy(echo + length, "\r\nGenerating. . .\r\n", 19);
  if (put(1, echo, length + 19) != 0) return 1;

  for (size_t i = 0; i < length; ++i)
    if (reply[i] >= 'a' && reply[i] <= 'z') reply[i] = (char)(reply[i] - 'a' + 'A');
  memcpy(reply + length, ".ZZM", 5);
  file_fd = open(reply, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (file_fd < 0) return 1;

  static const char* const header[] = {"; ZZT Muzic File v1.0", "; $TITLE Randomly~Generated~Song",
                                       "; $GENDATE 27-42-666", "; $GENTIME 12:00:00",
                                       "; $SONGS BEGIN"};
  for (size_t i = 0; i < 5; ++i)
    if (file_text(header[i]) != 0) return 1;
  for (int song = 1; song <= 5; ++song) {
    char marker[] = "; $SONG 0";
    marker[8] = (char)('0' + song);
    if (file_text(marker) != 0) return 1;
    for (int line = 0; line < 9; ++line) {
      char phrase[18];
      size_t used = 0;
      for (int draw = 0; draw < 18; ++draw) {
        unsigned index = draw_index();
        if (index != 0) phrase[used++] = symbols[index];
      }
      if (file_line(phrase, used) != 0) return 1;
    }
    if (file_text("; $SONG ENDS") != 0) return 1;
  }
  if (file_text("; $SONGS END") != 0 || file_text("; $EOF") != 0) return 1;
  if (flush_block() != 0 || close(file_fd) != 0) return 1;

  static const char done[] = "Done.\r\n";
  return put(1, done, sizeof done - 1) != 0;
}
