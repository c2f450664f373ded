// How much freed memory the process keeps. The C library's allocator keeps
// what a thread frees in that thread's pool for the next allocation there,
// and a route that held tens of megabytes (a scan, a report, an upload)
// leaves them in the pool of whichever worker ran it; with a worker per
// connection, the pools add up to hundreds of megabytes held for nothing.
// Both calls are safe from any thread and do nothing where the allocator
// has no such settings.
#pragma once

namespace trelm {

// Once, at start-up, before the workers start: one pool for all threads
// rather than one a thread, so that a route reuses what the one before it
// freed whichever worker ran it (the scan, the report and an upload
// measured no slower for it); blocks of more than 128 KiB, the allocator's
// default, get pages of their own, which go back to the system when freed;
// and the free end of a pool goes back once it passes 1 MiB, where the
// allocator's default is 128 KiB. Setting the two keeps them fixed: left to
// itself the allocator raises both each time a large block is freed, up to
// 32 MiB and 64 MiB, after which a statement's body and a scan's large
// buffers stay in the pools.
void limit_kept_memory();

// Gives the free pages inside every pool back to the system. It holds each
// pool's lock in turn while it does so, for milliseconds: call it holding
// no lock of one's own that others wait on.
void return_free_memory();

}  // namespace trelm
