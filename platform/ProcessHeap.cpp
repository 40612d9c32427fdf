/*
 * Turns off glibc's fastbins by setting their largest request size to zero.
 */
#include "platform/ProcessHeap.h"

#include <malloc.h>

namespace qor::ProcessHeap {

void mergeFreedBlocksAtOnce() { mallopt(M_MXFAST, 0); }

} // namespace qor::ProcessHeap
