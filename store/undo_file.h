// The journal of a change of records in place (the undo file): its layout on the disk,
// read and written, and the judgement of one found at a start (whole, cut short,
// damaged, or no journal at all). The steps that use it are change_steps.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/checksum.h"

// ---- The layout --------------------------------------------------------------------
//
// Every number is little-endian, so a journal made on one machine is put back on any
// other (a disk moved after a crash).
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
//           start removes it and rolls nothing back
//   72   8  the record edited, or -1
//   80   4  the fields a change writes, from the record's first byte on (1 to 8)
//   84  32  the width of each, 4 bytes each (unused ones zero): only these bytes of a
//           record are written, kept and put back; the bytes after them are another
//           program's (the game's) and never touched
//  116   4  zero
//  120   8  checksum of bytes 0 to 119 and of every byte after the header
// Then the runs, each of consecutive records: its first record number, its count and
// the bytes of its old fields (8 bytes each); the old fields, record by record, each
// as a width of 2 bytes and that many of its bytes (the field without its trailing
// zero bytes, which it is then filled with); then, record by record, the checksums of
// the new bytes of each sector the fields touch (PiecesPerRecord slots of 8 bytes,
// unused ones zero).
//
// The layouts before it are still read and put back. The second ("wdkedit undo file
// 2"): the same header without the fields (bytes 80 to 119 zero; byte 68 could be 1,
// a rollback begun, now read as 0), runs of whole old records and the checksums of the
// sectors of whole records. The first ("wdkedit undo file"): a header of 64 bytes (the
// magic, a state word that was 0 while the file was written and 1 once it was sealed,
// the record size, the runs, the body's size and the checksum), runs of whole old
// records only.

constexpr size_t kUndoHeaderSize = 128;
constexpr size_t kMaxUndoFields = 8;

enum class ChangeKind : std::uint32_t { kUnknown = 0, kImport = 1, kEdit = 2 };

// What a change is, for the journal and the note of its rollback.
struct ChangeDescription {
  ChangeKind kind = ChangeKind::kUnknown;
  std::int64_t edited_record = -1;
  std::int64_t began = 0;  // seconds since 1970
};

struct UndoHeader {
  int layout = 3;  // 1 and 2: the layouts before this one
  std::uint32_t record_size = 0;
  std::vector<int> fields;  // layout 3; the layouts before: one field, the whole record
  std::uint64_t runs = 0;
  std::uint64_t body_bytes = 0;
  std::uint64_t records = 0;  // layouts 2 and 3
  ChangeDescription change;   // layouts 2 and 3
  bool committed = false;     // its change is made; only to be removed
  std::uint64_t checksum = 0;
};

// The bytes of each record a journal of this header keeps: its fields' widths added.
int KeptWidth(const UndoHeader& h);

// How many sector pieces `width` bytes of a record can touch, and the byte range within
// record n of its piece i ([from, to), from its first byte; empty where it touches
// fewer).
int PiecesPerRecord(int width);
void PieceOfRecord(std::int64_t n, int record_size, int width, int i, size_t& from, size_t& to);
// The checksums of the record's first `width` new bytes, piece by piece, into `out`
// (PiecesPerRecord(width) slots).
void ChecksumPieces(std::int64_t n, int record_size, int width, const unsigned char* record, std::uint64_t* out);

// The header's bytes (layout 3), with the checksum of it and of the body.
void EncodeUndoHeader(const UndoHeader& h, const StreamChecksum& body, unsigned char out[kUndoHeaderSize]);
// The old fields of one record of `record_size` bytes, as layout 3 keeps them, added
// to `out`.
void EncodeOldFields(const std::vector<int>& fields, const unsigned char* record, std::vector<unsigned char>& out);
// The head of a run of layout 3.
constexpr size_t kUndoRunHeadSize = 24;
void EncodeRunHead(std::int64_t first, std::int64_t count, std::uint64_t old_bytes,
                   unsigned char out[kUndoRunHeadSize]);

// ---- Judging one found ---------------------------------------------------------------

struct UndoJudgement {
  enum class Verdict {
    kWhole,     // complete and as written: to be put back
    kCutShort,  // a journal of the first layout, cut short while it was written (nothing written yet)
    kDamaged,   // a journal that cannot be read whole: `what` says why
    kForeign,   // a journal of records of another size or fields: of another file
    kNotOurs,   // no journal at all: `what` says what it is
    kFailed,    // it could not be read: `err`
  };
  Verdict verdict = Verdict::kFailed;
  UndoHeader header;
  std::string what;
  int err = 0;
};

// The journal open as `fd`, judged for records of `record_size` bytes whose changes
// write `fields`: its checksum over the whole of it first, then its header's fields,
// and the shape of every run. A journal of any length that begins as one is damaged
// where it does not hold together.
UndoJudgement JudgeUndoFile(int fd, int record_size, const std::vector<int>& fields);

// ---- Reading its runs ---------------------------------------------------------------

// One block of the records of a run: the first `width` bytes of each record's old
// bytes, and (layouts 2 and 3) their pieces' checksums, PiecesPerRecord(width) per
// record.
struct UndoBlock {
  std::int64_t first = 0;
  std::int64_t count = 0;
  int width = 0;
  const unsigned char* old_bytes = nullptr;
  const std::uint64_t* new_pieces = nullptr;  // nullptr for layout 1
};

// Each run of a journal judged whole, in blocks of at most `block_records`. Stops at
// the first act that gives non-zero; gives that, or the errno of a failed read, or EIO
// when the file is not as judged.
int ForEachUndoBlock(int fd, const UndoHeader& h, std::int64_t block_records,
                     const std::function<int(const UndoBlock&)>& act);

// The record numbers the runs of a journal name, as far as they can be read (for the
// note of a damaged one): "records 3 to 5 and 9", or "" when none can be.
std::string UndoRecordsInWords(int fd, int record_size);
