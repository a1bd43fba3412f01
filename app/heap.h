// How this process's allocator hands memory back.
#pragma once

namespace forms {

// Makes every large block (a document's text, the text area's tables, a save's output) a mapping
// of its own, returned to the system when freed. By default glibc raises that threshold to the
// size of each large block freed, up to 32 MiB, and from then on carves such blocks out of its
// heap, which keeps them when freed: each Open of a 10 MB document left some 20 MB more resident,
// up to 60 MB over the first five. Called first thing in main().
void returnLargeBlocksWhenFreed();

} // namespace forms
