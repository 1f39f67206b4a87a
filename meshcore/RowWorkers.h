// Grid rows computed on several threads. Only the calling thread ever talks
// to the host: it computes rows itself and, after each of its rows, hands on
// the rows finished so far, in order, to be stored, reports progress and asks
// whether to go on. A row's numbers come from the same code whichever thread
// computes it, and every worker runs in the caller's floating-point
// environment, so the result is the one a single thread gives.
#pragma once

#include <functional>

namespace grd {

// The number of threads a row-parallel worker uses: 0 (the default) lets
// RowWorkerCount choose, 1 computes everything on the calling thread. Without
// a number set here, HV_THREADS in the environment (1 to 256) is the number.
void SetRowThreads(int threads);
// The threads for rowCount rows costing rowCost each (in simple operations):
// the number set (here or in HV_THREADS), or else one per processor the
// process may use when the work is large enough to be worth it, never more
// than the rows.
int RowWorkerCount(int rowCount, double rowCost);

// compute(worker, row) fills row's part of a buffer of the caller's; worker
// is 0 .. workers - 1 and tells whose work arrays to use. It must not call
// the host. finish(first, last) runs on the calling thread once rows first ..
// last - 1 are computed (the ranges follow each other from row 0) and
// returns false to stop. With one worker, or when no thread can be started,
// everything runs on the calling thread, a row and its finish at a time.
// False when finish stopped it; a failure in compute reaches the caller.
bool RunRows(int rowCount, int workers, const std::function<void(int, int)>& compute,
             const std::function<bool(int, int)>& finish);

// Items that must be prepared and finished in order on the calling thread
// (a search with its own scratch, the stores and the host's progress), with
// the costly step between on helper threads. Unlike RunRows, the calling
// thread feeds the helpers. An item lives in a slot of the caller's,
// 0 .. PipelineSlots(helpers) - 1, from its prepare to its finish; a few
// items are in flight at a time.
int PipelineSlots(int helpers);
// prepare(item, slot) and finish(item, slot) run on the calling thread for
// items 0 .. count - 1 in order; process(worker, slot) runs in between on a
// helper (worker 1 .. helpers), in the caller's floating-point environment,
// or on the calling thread (worker 0) when there are no helpers or no thread
// can be started. finish returns false to stop. False when finish stopped
// it; a failure in process reaches the caller once the helpers have stopped.
bool RunPipeline(long count, int helpers, const std::function<void(long, int)>& prepare,
                 const std::function<void(int, int)>& process, const std::function<bool(long, int)>& finish);

} // namespace grd
