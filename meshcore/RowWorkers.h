// Grid rows computed on several threads, a batch at a time. Only the calling
// thread ever talks to the host: it takes rows of each batch itself and,
// between batches, stores the finished rows, reports progress and asks
// whether to go on. A row's numbers come from the same code whichever thread
// computes it, and every worker runs in the caller's floating-point
// environment, so the result is the one a single thread gives.
#pragma once

#include <functional>

namespace grd {

// The number of threads a row-parallel worker uses: 0 (the default) lets
// RowWorkerCount choose, 1 computes everything on the calling thread.
void SetRowThreads(int threads);
// The threads for rowCount rows costing rowCost each (in simple operations):
// the number set, or else one per processor when the work is large enough to
// be worth it, never more than the rows.
int RowWorkerCount(int rowCount, double rowCost);
// The rows of a batch: about batchCost worth of work but no more than an
// eighth of the rows, a whole number of rows per worker.
int BatchRows(int rowCount, double rowCost, int workers, double batchCost);

// compute(worker, row) fills row's part of a buffer of the caller's; worker
// is 0 .. workers - 1 and tells whose work arrays to use. It must not call
// the host. finish(first, last) runs on the calling thread once rows first ..
// last - 1 are computed and returns false to stop. The rows go in batches of
// batchRows; with one worker, or when no thread can be started, everything
// runs on the calling thread. False when finish stopped it.
bool RunRowBatches(int rowCount, int workers, int batchRows, const std::function<void(int, int)>& compute,
                   const std::function<bool(int, int)>& finish);

} // namespace grd
