// Opens the device nodes named on its command line one after another and keeps them open,
// printing "opened N" after each. Exits 0 once all are open, 2 when one cannot be opened.

#include <fcntl.h>
#include <stdio.h>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (open(argv[i], O_RDWR | O_CLOEXEC) < 0) {
      perror(argv[i]);
      return 2;
    }
    printf("opened %d\n", i);
    fflush(stdout);
  }
  return 0;
}
