/*
 * Passes the command line to runMsgView and returns its exit status.
 */
#include "driver/msgview_entry.h"

int main(int argc, char** argv) {
  return nw::runMsgView(argc, argv);
}
