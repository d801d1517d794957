#pragma once
// Writes to the engine's own files (trace, capture, call recordings) that
// either go out whole or not at all, and never cost the host its life.
//
// A file-size limit (RLIMIT_FSIZE) answers a write past it with EFBIG and
// SIGXFSZ, whose default action ends the process. The engine's writes fail
// like any other then: SIGXFSZ is blocked on the writing thread for the
// write, and the one the refused write raised is taken back before the
// thread's mask is restored. The process-wide disposition stays the host's,
// so its own writes behave as it chose.

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

namespace telvane::base {

constexpr int kMaxPieces = 4;

// Writes every piece (at most kMaxPieces), in order, at `offset`; a short
// write goes on where it stopped. False when the file takes less than all
// of it (a full disk, the file-size limit, an I/O error); what did go out
// stays.
bool WriteAllAt(int fd, off_t offset, const iovec* pieces, int count);
bool WriteAllAt(int fd, off_t offset, const void* bytes, std::size_t length);

enum class Appended {
    kWhole,       // all of it went out
    kRolledBack,  // none of it is in the file: the file ends at `end` again
    kCut,         // a part is in the file and could not be taken back
};

// Appends one record at `end`, the file's end: the records before it stay
// readable whatever happens to this one. `end` moves on past the record
// only for kWhole.
Appended AppendWhole(int fd, off_t& end, const iovec* pieces, int count);

}  // namespace telvane::base
