// The undo file of a change of records in place: its layout on the disk, read and
// written, and the judgement of one found at a start (whole, cut short, damaged, or
// no undo file at all). The protocol that uses it is record_changes.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/checksum.h"

// ---- The layout --------------------------------------------------------------------
//
// Every number is little-endian, so an undo file made on one machine is put back on
// any other (a disk moved after a crash).
//
// A header of 128 bytes:
//    0  24  the magic: a line that says what the file is, and Ctrl-Z, so that DOS's
//           type and a listing's first look show it
//   24   4  record size
//   28   4  sector size: the records' new bytes are checksummed sector by sector
//   32   8  runs
//   40   8  bytes after the header
//   48   8  records in all the runs
//   56   8  when the change began, in seconds since 1970 (UTC)
//   64   4  what the change is: 1 an import, 2 the edit of one record
//   68   4  0 sealed; 2 done: its change is made, but its unlink failed, so the next
//           start removes it and rolls nothing back (1: its rollback had begun, as
//           the editor before this one marked it; read as 0, as every rollback is
//           proven again)
//   72   8  the record edited, or -1
//   80  40  zero
//  120   8  checksum of bytes 0 to 119 and of every byte after the header
// Then the runs, each of consecutive records: its first record number and its count
// (8 bytes each); the records' old bytes; then, record by record, the checksums of the
// new bytes of each sector the record touches (PiecesPerRecord slots of 8 bytes,
// unused ones zero).
//
// An undo file of the layout before it (a header of 64 bytes: the magic
// "wdkedit undo file", a state word that was 0 while the file was written and 1 once
// it was sealed, the record size, the runs, the body's size and the checksum; runs of
// old bytes only) is still read and put back.

constexpr size_t kUndoHeaderSize = 128;
constexpr size_t kUndoRunHeadSize = 16;

enum class ChangeKind : std::uint32_t { kUnknown = 0, kImport = 1, kEdit = 2 };

// What a change is, for the undo file and the note of its put-back.
struct ChangeDescription {
  ChangeKind kind = ChangeKind::kUnknown;
  std::int64_t edited_record = -1;
  std::int64_t began = 0;  // seconds since 1970
};

struct UndoHeader {
  int layout = 2;      // 1: the layout before this one
  bool sealed = true;  // layout 1 only: complete
  std::uint32_t record_size = 0;
  std::uint64_t runs = 0;
  std::uint64_t body_bytes = 0;
  std::uint64_t records = 0;  // layout 2
  ChangeDescription change;   // layout 2
  bool committed = false;     // layout 2: its change is made; only to be removed
  std::uint64_t checksum = 0;
};

// How many sector pieces a record of this size can touch, and the byte range within
// record n of its piece i ([from, to); empty where the record touches fewer).
int PiecesPerRecord(int record_size);
void PieceOfRecord(std::int64_t n, int record_size, int i, size_t& from, size_t& to);
// The checksums of the record's new bytes, piece by piece, into `out` (PiecesPerRecord
// slots).
void ChecksumPieces(std::int64_t n, int record_size, const unsigned char* record, std::uint64_t* out);

// The header's bytes, with the checksum of it and of the body when `body` is given.
void EncodeUndoHeader(const UndoHeader& h, const StreamChecksum& body, unsigned char out[kUndoHeaderSize]);
// The bytes of a run's head.
void EncodeRunHead(std::int64_t first, std::int64_t count, unsigned char out[kUndoRunHeadSize]);
// The body bytes of one run of `count` records.
std::uint64_t RunBytes(const UndoHeader& h, std::int64_t count);

// ---- Judging one found ---------------------------------------------------------------

struct UndoJudgement {
  enum class Verdict {
    kWhole,     // complete and as written: to be put back
    kCutShort,  // a file of the layout before, cut short while it was written (nothing written yet)
    kDamaged,   // an undo file that cannot be read whole: `what` says why
    kForeign,   // an undo file of records of another size: of another file
    kNotOurs,   // no undo file at all: `what` says what it is
    kFailed,    // it could not be read: `err`
  };
  Verdict verdict = Verdict::kFailed;
  UndoHeader header;
  StreamChecksum body;  // kWhole: of every byte after the header
  std::string what;
  int err = 0;
};

// The undo file open as `fd`, judged from its header, its size and its checksum over
// the whole of it, and the shape of every run.
UndoJudgement JudgeUndoFile(int fd, int record_size);

// ---- Reading its runs ---------------------------------------------------------------

// One block of the records of a run: their old bytes and (layout 2) their pieces'
// checksums, PiecesPerRecord per record.
struct UndoBlock {
  std::int64_t first = 0;
  std::int64_t count = 0;
  const unsigned char* old_bytes = nullptr;
  const std::uint64_t* new_pieces = nullptr;  // nullptr for layout 1
};

// Each run of a judged-whole undo file, in blocks of at most `block_records`. Stops at
// the first act that gives non-zero; gives that, or the errno of a failed read, or EIO
// when the file is not as judged.
int ForEachUndoBlock(int fd, const UndoHeader& h, std::int64_t block_records,
                     const std::function<int(const UndoBlock&)>& act);

// The record numbers the runs of an undo file name, as far as they can be read (for
// the note of a damaged one): "records 3 to 5 and 9", or "" when none can be.
std::string UndoRecordsInWords(int fd, int record_size);
