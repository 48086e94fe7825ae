/* The floor for any launcher built on glibc: a static C program that only
   execs its arguments. The start-up benchmark runs it beside landrun. */
#include <unistd.h>

int main(int argc, char** argv) {
  (void)argc;
  execvp(argv[1], argv + 1);
  return 127;
}
