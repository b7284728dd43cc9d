// The runs of both programs (a match run, an analysis, a standardization, the preparation of a
// report's pages) work on the window thread and hold the program's windows while they work. The
// windows are painted as the run goes, but what the user clicks or types meanwhile is dropped:
// it is never acted on during the run, nor replayed when the run returns to the message loop.
// A box or dialog that the run itself opens takes its input as usual.
#pragma once

namespace common {

// Holds the windows from its construction to its destruction; holds may nest. The last one to go
// first processes what is still pending, so that input made just before the run ended is dropped
// too, and then lets input through again.
class RunHold {
 public:
  RunHold();
  ~RunHold();
  RunHold(const RunHold&) = delete;
  RunHold& operator=(const RunHold&) = delete;

  static bool Active();
};

// Processes the pending paint, exposure and timer events of every window, so that what a run has
// just painted reaches the screen. While a RunHold lives, user input among them is dropped;
// otherwise it stays queued.
void PaintPending();

}  // namespace common
