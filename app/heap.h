// How this process's allocator takes memory and hands it back.
#pragma once

namespace forms {

// Sets the allocator up for large texts. Called first thing in main().
//
// Every large block (a document's text, the text area's tables, a save's output) becomes a
// mapping of its own, returned to the system when freed. By default glibc raises that threshold
// to the size of each large block freed, up to 32 MiB, and from then on carves such blocks out of
// its heap, which keeps them when freed: each Open of a 10 MB document left some 20 MB more
// resident, up to 60 MB over the first five.
//
// All threads share one heap. glibc gives a thread that finds the heap busy a heap of its own,
// reserving 64 MiB of address space for it (128 MiB for a moment): under an address space limit
// (ulimit -v), an Open whose text fits could then fail or not, by how its worker thread and the
// window's happened to meet.
void setUpHeap();

} // namespace forms
