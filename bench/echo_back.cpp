// The key round-trip reference: takes its terminal into raw mode, says it is ready,
// then sends every byte it reads straight back.

#include <termios.h>
#include <unistd.h>

int main() {
  struct termios raw;
  if (::tcgetattr(STDIN_FILENO, &raw) != 0) return 1;
  ::cfmakeraw(&raw);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  if (::write(STDOUT_FILENO, "R", 1) != 1) return 1;
  char byte;
  while (::read(STDIN_FILENO, &byte, 1) == 1) {
    if (::write(STDOUT_FILENO, &byte, 1) != 1) return 1;
  }
  return 0;
}
