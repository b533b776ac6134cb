#include "base/report.h"
#include "driver/exit_status.h"
#include "driver/msgview_entry.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
  if (nw::keepStandardStreamsTaken()) nw::noteStandardOutputClosed();
  int status = nw::runMsgView(argc, argv);
  // What the viewer shows is its whole work: lost, the run has failed.
  if (!nw::standardOutputWritten() && status == nw::kExitOk) status = nw::kExitFailure;
  return status;
}
