#pragma once
// Commits of the writer with relaxed durability, for a bulk job that stores
// thousands of rows one commit at a time (an import): the writer runs
// synchronous=FULL, so each of those commits would cost a disk flush.
//
//   for (const Row& row : rows)
//     store::commitRelaxed([&] { storeRow(row); });   // kept when killed
//   store::flushCommits();                            // now on the disk
//
// A relaxed commit runs at synchronous=NORMAL, set just before it and set
// back to FULL before the writer's lock is given up, so no other commit
// (a sale) ever runs relaxed. It survives the program being killed, not a
// power cut, until the next full commit or flushCommits(): the write-ahead
// log is written in commit order, so one flush of it puts every commit
// before it on the disk.

#include <functional>

namespace store {

// Runs `work` in a transaction of its own on the writer and commits it
// relaxed; a throw rolls it back. Inside a transaction already open on this
// thread, `work` runs as a part of it and commits with it, in full.
void commitRelaxed(const std::function<void()>& work);

// Puts every commit made so far on the disk, the relaxed ones too: one
// flush of the writer's log. Throws DatabaseError when the flush fails.
void flushCommits();

}  // namespace store
