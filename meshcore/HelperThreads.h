// How many threads a gridding method's node loop may start besides the
// calling thread. The environment variable HV_THREADS, when it holds a
// number from 1 to 64, gives the total with the calling thread (1: the loop
// runs on the calling thread alone); otherwise one thread per processor, up
// to eight in all.
#pragma once

namespace grd {

int HelperThreadCount();
// A fixed count in place of the environment's, for tests that compare runs;
// a negative count restores the default.
void SetHelperThreadCount(int count);

} // namespace grd
