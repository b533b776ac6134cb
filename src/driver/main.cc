#include "base/report.h"
#include "driver/entry.h"
#include "driver/exit_status.h"
#include "platform/process.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
  nw::keepFreedMemory();
  if (nw::keepStandardStreamsTaken()) nw::noteStandardOutputClosed();
  int status = nw::runNodeward(argc, argv);
  // A run whose output is lost has failed (the run's log, when it had one,
  // has said so already).
  if (!nw::standardOutputWritten() && status == nw::kExitOk) status = nw::kExitFailure;
  return status;
}
