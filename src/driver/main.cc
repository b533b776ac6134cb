/*
 * Hands the command line to runNodeward, whose result becomes the exit status.
 */
#include "driver/entry.h"

int main(int argc, char** argv) {
  return nw::runNodeward(argc, argv);
}
