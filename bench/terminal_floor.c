/* The least that speaking to the terminal as drospikr does costs, with no filing at all:
 * raw mode, the cursor query and its answer, one line and a wait for a key, the terminal
 * given back. Run in the side-by-side benchmark in drospikr's place, its time over the
 * floor's on the workload with nothing to file is what the terminal's round trips cost. */
#include <poll.h>
#include <termios.h>
#include <unistd.h>

static void wait_for_input(void) {
  char buffer[64];
  struct pollfd in = {0, POLLIN, 0};
  if (poll(&in, 1, 1000) == 1 && read(0, buffer, sizeof buffer) < 0) return;
}

int main(void) {
  struct termios saved, raw;
  if (tcgetattr(0, &saved) != 0) return 1;
  raw = saved;
  cfmakeraw(&raw);
  tcsetattr(0, TCSANOW, &raw);
  if (write(1, "\x1b[6n", 4) == 4) wait_for_input();
  if (write(1, "Press Any Key", 13) == 13) wait_for_input();
  tcsetattr(0, TCSANOW, &saved);
  return 0;
}
