#pragma once

// How the C heap of this process treats the small blocks it is handed back.
namespace qor::ProcessHeap {

// Call first in main, before any thread of the program's own. A small block freed goes straight
// into the heap's ordinary free lists rather than a fast list kept for its size: with a million
// rows' worth of small blocks freed, the next large request gathered every one of them on the
// thread that asked, which held the window for hundreds of milliseconds now and then.
void mergeFreedBlocksAtOnce();

} // namespace qor::ProcessHeap
