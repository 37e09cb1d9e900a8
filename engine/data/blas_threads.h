// The settings BLIS keeps per thread, made the same on every thread that calls it.
//
// BLIS 0.9 keeps two settings in thread-local storage: the number of threads of
// its own kernels, and whether a complex product runs on its native complex
// kernel or on the real one through the "1m" method.  Its set-up decides the
// second for the thread it runs on only (1m where the complex kernel of the set
// is the unoptimised reference, as with skx); every other thread keeps the
// native kernel.  A complex product on the engine thread and the same product
// on a worker of a parallel region then round differently, and the results of
// a job would depend on which thread took which orientation.
#pragma once

namespace data {

// Sets BLIS up on this thread and notes the method its set-up chose for complex
// products.  Called once, before any other BLAS call of the process.
void set_up_blas();

// Gives this thread the settings of the thread that set BLIS up: its own
// kernels on one thread, no argument checks, and the same complex method.  Cheap after the first call
// on a thread; called by every thread that may call BLAS, before it does.
void blas_on_this_thread();

}  // namespace data
