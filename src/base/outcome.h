// What a reader or a writer of the node's files did, for its caller to
// report: done, or not done with the system's reason. The readers and
// writers print nothing and sound nothing; the commands report what they
// return (base/report.h), each in its own words.
#pragma once

namespace nw {

struct Outcome {
  bool done = true;
  // When not done: the system's reason, an errno value; 0 when the system
  // gave none (a file cut short, a text refused for what it says).
  int error = 0;

  static Outcome success() { return {true, 0}; }
  static Outcome failure(int error) { return {false, error}; }
};

}  // namespace nw
