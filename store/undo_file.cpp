// The journal's layouts: its header and runs written and read, and what a file found
// under its name is.

#include "store/undo_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "console/files/file_access.h"
#include "console/text.h"

namespace {

// Each array is filled with zeros to 24 bytes and compared over all 24, so that the layouts, whose
// texts begin alike, are told apart. New headers are written with this one; the two below are
// still recognised when a journal is read.
constexpr char kMagic[24] = "wdkedit undo file 3\r\n\x1a";
constexpr char kSecondMagic[24] = "wdkedit undo file 2\r\n\x1a";
constexpr char kFirstMagic[24] = "wdkedit undo file\r\n\x1a";
constexpr size_t kFirstHeaderSize = 64;
constexpr std::uint32_t kFirstSealed = 1;
// The header's checksum is stored at this very offset, so it covers the bytes before it and never
// itself.
constexpr size_t kChecksummedHeader = 120;
constexpr size_t kFirstChecksummedHeader = 48;
constexpr std::uint32_t kCommittedMark = 2;
constexpr size_t kFirstRunHeadSize = 16;  // the layouts before: first record and count
// The largest block of a journal read at a time while it is judged or read.
constexpr size_t kReadBlockBytes = 1 << 20;
// Record numbers past this are no record of any file the store works on, and keep
// every product of a count and a record size far from overflowing.
constexpr std::uint64_t kRecordNumberLimit = std::uint64_t{1} << 32;

// The body goes in by its length and its own checksum, not by its bytes. So the body can be summed
// as a stream, and the header, whose counts depend on the body, joined to it afterwards. Writing
// and judging must both come through here, or no checksum would fit.
std::uint64_t WholeChecksum(const unsigned char* header, size_t header_bytes, const StreamChecksum& body) {
  StreamChecksum c;
  ChecksumAdd(c, header, header_bytes);
  unsigned char tail[16];
  PutLittleEndian(tail, body.total, 8);
  PutLittleEndian(tail + 8, ChecksumValue(body), 8);
  ChecksumAdd(c, tail, sizeof tail);
  return ChecksumValue(c);
}

// Layouts 2 and 3 share one header size and differ in what they hold from byte 80 on; the body
// starts right after the header in each layout.
size_t HeaderSize(int layout) { return layout == 1 ? kFirstHeaderSize : kUndoHeaderSize; }
size_t RunHeadSize(int layout) { return layout == 3 ? kUndoRunHeadSize : kFirstRunHeadSize; }

bool AllZero(const unsigned char* bytes, size_t size) {
  return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

// Whether the first `got` bytes begin as a magic of any layout does.
bool StartOfAMagic(const unsigned char* bytes, size_t got) {
  // The least of the two sizes keeps the comparison within the bytes that were read. With none
  // read nothing is compared, which counts as a match, so an empty file passes for the start of a
  // journal.
  for (const char* magic : {kMagic, kSecondMagic, kFirstMagic})
    if (std::memcmp(bytes, magic, std::min<size_t>(got, sizeof kMagic)) == 0) return true;
  return false;
}

// The fields of a header read from `bytes` (at least its size), the checksum already
// found to fit them. False when a field holds what no journal of ours writes.
bool DecodeHeader(const unsigned char* bytes, UndoHeader& h) {
  // The caller has set h.layout from the magic. This layout has no field list, so its single field
  // is the whole record. The width is capped before it becomes an int, as the fields are filled in
  // even when the header is then refused, and one caller goes on without looking at the answer.
  if (h.layout == 1) {
    h.record_size = static_cast<std::uint32_t>(GetLittleEndian(bytes + 28, 4));
    h.runs = GetLittleEndian(bytes + 32, 8);
    h.body_bytes = GetLittleEndian(bytes + 40, 8);
    h.fields = {static_cast<int>(std::min<std::uint32_t>(h.record_size, 1u << 16))};
    return GetLittleEndian(bytes + 24, 4) == kFirstSealed && h.record_size > 0 && h.record_size <= (1u << 16);
  }
  h.record_size = static_cast<std::uint32_t>(GetLittleEndian(bytes + 24, 4));
  const std::uint64_t sector = GetLittleEndian(bytes + 28, 4);
  h.runs = GetLittleEndian(bytes + 32, 8);
  h.body_bytes = GetLittleEndian(bytes + 40, 8);
  h.records = GetLittleEndian(bytes + 48, 8);
  h.change.began = static_cast<std::int64_t>(GetLittleEndian(bytes + 56, 8));
  const std::uint64_t kind = GetLittleEndian(bytes + 64, 4);
  h.change.kind = static_cast<ChangeKind>(kind);
  // Marks up to 2 are let through, and 2 alone reads as committed.
  const std::uint64_t mark = GetLittleEndian(bytes + 68, 4);
  h.committed = mark == kCommittedMark;
  h.change.edited_record = static_cast<std::int64_t>(GetLittleEndian(bytes + 72, 8));
  bool sound = sector == kSectorSize && (kind == 1 || kind == 2) && mark <= kCommittedMark &&
               h.change.edited_record >= -1 && h.record_size > 0 && h.record_size <= (1u << 16);
  // Layout 2 keeps whole records as well, and the 40 bytes from 80 to 120, where layout 3 has its
  // field count and widths, must be zero.
  if (h.layout == 2) {
    h.fields = {static_cast<int>(std::min<std::uint32_t>(h.record_size, 1u << 16))};
    return sound && AllZero(bytes + 80, 40);
  }
  const std::uint64_t count = GetLittleEndian(bytes + 80, 4);
  sound = sound && count >= 1 && count <= kMaxUndoFields && AllZero(bytes + 116, 4);
  h.fields.clear();
  std::uint64_t width = 0;
  // Every slot is looked at, the unused ones too: a width past the count must be zero, as the
  // encoder leaves it. Widths are summed in 64 bits, so damaged values cannot wrap round to a
  // small sum.
  for (size_t i = 0; i < kMaxUndoFields; ++i) {
    const std::uint64_t w = GetLittleEndian(bytes + 84 + 4 * i, 4);
    if (i < count) {
      sound = sound && w > 0 && w <= h.record_size;
      width += w;
      h.fields.push_back(static_cast<int>(std::min<std::uint64_t>(w, 1u << 16)));
    } else {
      sound = sound && w == 0;
    }
  }
  // The fields may cover less than the record, never more: with records of 128 bytes, widths 40
  // and 60 keep the first 100 bytes and leave 28 out of the journal.
  return sound && width <= h.record_size;
}

UndoJudgement Verdict(UndoJudgement::Verdict verdict, std::string what = "", int err = 0) {
  UndoJudgement j;
  j.verdict = verdict;
  j.what = std::move(what);
  j.err = err;
  return j;
}

// Reads a journal's bytes in order from one offset on, a block at a time.
struct Reader {
  int fd = -1;
  // `at` is where the next read from the file starts, not what the caller has taken: that is at -
  // (filled - pos), since bytes still in the buffer are already counted in `at`. `end` is the
  // first offset that must not be read.
  std::uint64_t at = 0, end = 0;
  std::vector<unsigned char> buffer;
  size_t pos = 0, filled = 0;
  int err = 0;

  // The next `size` bytes into `out`; false where the part ends first or a read fails.
  bool Take(void* out, size_t size) {
    auto* into = static_cast<unsigned char*>(out);
    // A request may straddle two blocks: what is left in the buffer is copied first, then the
    // buffer is filled again for the rest.
    while (size > 0) {
      if (pos == filled) {
        const size_t want = static_cast<size_t>(std::min<std::uint64_t>(kReadBlockBytes, end - at));
        // The part has ended, and err stays 0; by that a caller tells bytes that run out from a
        // read that failed.
        if (want == 0) return false;
        buffer.resize(kReadBlockBytes);
        filled = ReadAt(fd, buffer.data(), want, static_cast<off_t>(at), err);
        pos = 0;
        // Moves on by what was read and not by what was asked for, so a short read is simply
        // carried on from where it stopped.
        at += filled;
        if (err || filled == 0) return false;
      }
      const size_t n = std::min(size, filled - pos);
      std::memcpy(into, buffer.data() + pos, n);
      into += n;
      pos += n;
      size -= n;
    }
    return true;
  }
};

// One record's old fields decoded into `out` (the kept width), from layout 3's form.
bool DecodeOldFields(Reader& r, const std::vector<int>& fields, unsigned char* out) {
  for (const int width : fields) {
    // Each field is a length of 2 bytes and then that many bytes; the zeros dropped from its end
    // are put back. A field 6 wide stored with length 4 takes 6 bytes in the journal and gives 4
    // bytes and 2 zeros.
    unsigned char length[2];
    if (!r.Take(length, sizeof length)) return false;
    const size_t kept = static_cast<size_t>(GetLittleEndian(length, 2));
    // The length is held against the width before anything is copied, as a larger one would write
    // past the field's place in `out`.
    if (kept > static_cast<size_t>(width) || !r.Take(out, kept)) return false;
    std::memset(out + kept, 0, static_cast<size_t>(width) - kept);
    out += width;
  }
  return true;
}

struct RunHead {
  std::uint64_t first = 0, count = 0, old_bytes = 0;
};

// The run head at `at`, and where its parts begin and end. Gives "" or what is wrong.
std::string ReadRunHead(int fd, const UndoHeader& h, std::uint64_t at, std::uint64_t end, RunHead& run, int& err) {
  unsigned char head[kUndoRunHeadSize];
  const size_t size = RunHeadSize(h.layout);
  // The subtraction is unsigned, so `at` must not lie past `end` when this is called.
  if (end - at < size) return "its runs do not fit in it";
  // A failed read gives an empty string with err set, so callers have to look at both before they
  // use the run.
  if (ReadAt(fd, head, size, static_cast<off_t>(at), err) != size) return err ? "" : "it is cut short";
  run.first = GetLittleEndian(head, 8);
  run.count = GetLittleEndian(head + 8, 8);
  // The limit is tested by subtraction, which cannot wrap because `first` was found below it just
  // before. A run starting 2 below the limit may count 2 records, but not 3.
  if (run.first >= kRecordNumberLimit || run.count == 0 || run.count > kRecordNumberLimit - run.first)
    return "a run of it names no records";
  const std::uint64_t width = static_cast<std::uint64_t>(KeptWidth(h));
  run.old_bytes = h.layout == 3 ? GetLittleEndian(head + 16, 8) : run.count * width;
  // Each field costs 2 bytes for its length and from none to all of its width. For 10 records with
  // fields of 4 and 12 bytes, the old bytes must number from 10 * 2 * 2 = 40 to 10 * (16 + 4) =
  // 200.
  if (h.layout == 3 &&
      (run.old_bytes < run.count * 2 * h.fields.size() || run.old_bytes > run.count * (width + 2 * h.fields.size())))
    return "a run of it holds fields of no record";
  return "";
}

// The checksums of a run's new bytes follow its old bytes, 8 bytes for each piece of each record.
// The first layout has none.
std::uint64_t SumBytes(const UndoHeader& h, std::uint64_t count) {
  return h.layout == 1 ? 0 : count * 8u * static_cast<std::uint64_t>(PiecesPerRecord(KeptWidth(h)));
}

// Whether the runs fill the body exactly as the header says, each of records that
// can be; a header of the first layout gets the count of their records. Gives "" or
// what is wrong.
std::string RunsShape(int fd, UndoHeader& h, int& err) {
  std::uint64_t at = HeaderSize(h.layout), end = at + h.body_bytes, records = 0;
  for (std::uint64_t i = 0; i < h.runs; ++i) {
    RunHead run;
    if (std::string wrong = ReadRunHead(fd, h, at, end, run, err); !wrong.empty() || err) return wrong;
    at += RunHeadSize(h.layout);
    const std::uint64_t sums = SumBytes(h, run.count);
    // The two parts are taken off one after the other instead of being added up, so neither
    // comparison can wrap, and `at` never passes `end` for the next run.
    if (end - at < run.old_bytes || end - at - run.old_bytes < sums) return "a run of it lies past its end";
    at += run.old_bytes + sums;
    records += run.count;
  }
  if (at != end) return "its runs do not fill it";
  // The header of the first layout has no count of records to compare with, so it takes the sum
  // found here.
  if (h.layout != 1 && records != h.records) return "its runs do not add up to its records";
  h.records = records;
  return "";
}

}  // namespace

// ---- Pieces -----------------------------------------------------------------------

int KeptWidth(const UndoHeader& h) { return std::accumulate(h.fields.begin(), h.fields.end(), 0); }

// At least as many sectors as `width` bytes can touch wherever they start. The number is the same
// for every record, whatever its place in the file, so the checksums of record k of a run are
// found by multiplying; pieces a record does not need are empty.
int PiecesPerRecord(int width) { return (width - 1) / kSectorSize + 2; }

void PieceOfRecord(std::int64_t n, int record_size, int width, int i, size_t& from, size_t& to) {
  const std::uint64_t sector = kSectorSize;
  const std::uint64_t start = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(record_size);
  const std::uint64_t end = start + static_cast<std::uint64_t>(width);
  // The first piece starts with the record, the later ones at sector borders. Were a sector 512
  // bytes, record 2 of a file of 200-byte records would lie at 400 to 600: piece 0 is its bytes 0
  // to 112, piece 1 its bytes 112 to 200.
  const std::uint64_t lo = i == 0 ? start : (start / sector + static_cast<std::uint64_t>(i)) * sector;
  const std::uint64_t hi = std::min(end, (start / sector + static_cast<std::uint64_t>(i) + 1) * sector);
  // An empty piece is given as from == to == width. In the same example record 0 ends at 200,
  // before the border at 512, so its piece 1 is empty.
  from = to = static_cast<size_t>(width);
  if (lo >= end) return;
  from = static_cast<size_t>(lo - start);
  to = static_cast<size_t>(hi - start);
}

// `out` must have room for PiecesPerRecord(width) values. An empty piece gets 0 without being
// summed, so the values keep their places.
void ChecksumPieces(std::int64_t n, int record_size, int width, const unsigned char* record, std::uint64_t* out) {
  for (int i = 0; i < PiecesPerRecord(width); ++i) {
    size_t from = 0, to = 0;
    PieceOfRecord(n, record_size, width, i, from, to);
    out[i] = from < to ? ChecksumOf(record + from, to - from) : 0;
  }
}

// ---- Writing ----------------------------------------------------------------------

void EncodeUndoHeader(const UndoHeader& h, const StreamChecksum& body, unsigned char out[kUndoHeaderSize]) {
  // The bytes not set below have to be zero: the decoder refuses a header with anything in the
  // unused widths or in the 4 bytes before the checksum.
  std::memset(out, 0, kUndoHeaderSize);
  std::memcpy(out, kMagic, sizeof kMagic);
  PutLittleEndian(out + 24, h.record_size, 4);
  PutLittleEndian(out + 28, kSectorSize, 4);
  PutLittleEndian(out + 32, h.runs, 8);
  PutLittleEndian(out + 40, h.body_bytes, 8);
  PutLittleEndian(out + 48, h.records, 8);
  PutLittleEndian(out + 56, static_cast<std::uint64_t>(h.change.began), 8);
  PutLittleEndian(out + 64, static_cast<std::uint32_t>(h.change.kind), 4);
  PutLittleEndian(out + 68, h.committed ? kCommittedMark : 0, 4);
  PutLittleEndian(out + 72, static_cast<std::uint64_t>(h.change.edited_record), 8);
  PutLittleEndian(out + 80, h.fields.size(), 4);
  for (size_t i = 0; i < h.fields.size() && i < kMaxUndoFields; ++i)
    PutLittleEndian(out + 84 + 4 * i, static_cast<std::uint64_t>(h.fields[i]), 4);
  // Comes last, because it covers all the fields set above, the committed mark among them:
  // changing any one of them takes a new checksum, and so the body's sum again.
  PutLittleEndian(out + 120, WholeChecksum(out, kChecksummedHeader, body), 8);
}

// Appends the record's fields to `out`, each without the zeros at its end. A field of 6 bytes 41
// 42 00 43 00 00 is stored as length 4 and 41 42 00 43: the zero in the middle stays. A field all
// zero costs just its 2 length bytes.
void EncodeOldFields(const std::vector<int>& fields, const unsigned char* record, std::vector<unsigned char>& out) {
  for (const int width : fields) {
    size_t kept = static_cast<size_t>(width);
    while (kept > 0 && record[kept - 1] == 0) --kept;
    unsigned char length[2];
    PutLittleEndian(length, kept, 2);
    out.insert(out.end(), length, length + 2);
    out.insert(out.end(), record, record + kept);
    // The fields lie one after another from the record's start, so bytes past the sum of the
    // widths are not saved.
    record += width;
  }
}

// `old_bytes` must be exactly what EncodeOldFields appended for the run's records. The reader
// finds the piece checksums by it, and refuses a run whose fields end anywhere else.
void EncodeRunHead(std::int64_t first, std::int64_t count, std::uint64_t old_bytes,
                   unsigned char out[kUndoRunHeadSize]) {
  PutLittleEndian(out, static_cast<std::uint64_t>(first), 8);
  PutLittleEndian(out + 8, static_cast<std::uint64_t>(count), 8);
  PutLittleEndian(out + 16, old_bytes, 8);
}

// ---- Judging ----------------------------------------------------------------------

UndoJudgement JudgeUndoFile(int fd, int record_size, const std::vector<int>& fields) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Verdict(UndoJudgement::Verdict::kFailed, "", errno);
  // Verdicts keep apart what could not be read (kFailed, with an errno) and what was read and
  // found wanting, so that a passing read error is not taken for damage.
  if (!S_ISREG(st.st_mode)) return Verdict(UndoJudgement::Verdict::kNotOurs, "it is no regular file");
  unsigned char bytes[kUndoHeaderSize] = {};
  int err = 0;
  const size_t got = ReadAt(fd, bytes, sizeof bytes, 0, err);
  if (err) return Verdict(UndoJudgement::Verdict::kFailed, "", err);

  // A journal appears under its name only whole (renamed into place): one shorter than
  // a magic that begins as one, an empty one too, is one damaged since.
  if (got < sizeof kMagic)
    return StartOfAMagic(bytes, got) ? Verdict(UndoJudgement::Verdict::kDamaged, "it is cut short within its header")
                                     : Verdict(UndoJudgement::Verdict::kNotOurs, "it does not begin as one");
  UndoJudgement j;
  UndoHeader& h = j.header;
  if (std::memcmp(bytes, kMagic, sizeof kMagic) == 0) h.layout = 3;
  else if (std::memcmp(bytes, kSecondMagic, sizeof kSecondMagic) == 0) h.layout = 2;
  else if (std::memcmp(bytes, kFirstMagic, sizeof kFirstMagic) == 0) h.layout = 1;
  else return Verdict(UndoJudgement::Verdict::kNotOurs, "it does not begin as one");
  const size_t header_size = HeaderSize(h.layout);
  // The first layout was written in place: sealed last, so one cut short while it was
  // written had written no record yet.
  if (h.layout == 1) {
    // No checksum is asked of this layout before its seal is looked at: an unsealed one is a state
    // its writing passes through, not damage.
    if (got < header_size) return Verdict(UndoJudgement::Verdict::kCutShort);
    if (GetLittleEndian(bytes + 24, 4) == 0) return Verdict(UndoJudgement::Verdict::kCutShort);
  }
  if (got < header_size) return Verdict(UndoJudgement::Verdict::kDamaged, "it is cut short within its header");

  // The checksum first, over every byte there, before any field of the header is
  // believed: a flipped bit in a size is damage, not another file.
  StreamChecksum body;
  std::vector<unsigned char> block(kReadBlockBytes);
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  for (std::uint64_t at = header_size; at < size;) {
    const size_t want = static_cast<size_t>(std::min<std::uint64_t>(block.size(), size - at));
    const size_t read = ReadAt(fd, block.data(), want, static_cast<off_t>(at), err);
    if (err) return Verdict(UndoJudgement::Verdict::kFailed, "", err);
    // The file has become shorter since its size was taken. The loop ends here, and the bytes that
    // are gone show in the checksum and the length below.
    if (read == 0) break;
    ChecksumAdd(body, block.data(), read);
    at += read;
  }
  const size_t checksummed = h.layout == 1 ? kFirstChecksummedHeader : kChecksummedHeader;
  h.checksum = GetLittleEndian(bytes + checksummed, 8);
  if (WholeChecksum(bytes, checksummed, body) != h.checksum)
    return Verdict(UndoJudgement::Verdict::kDamaged, "its checksum does not match: bytes of it changed on the disk");
  if (!DecodeHeader(bytes, h)) return Verdict(UndoJudgement::Verdict::kDamaged, "its header is damaged");
  if (h.body_bytes != body.total)
    return Verdict(UndoJudgement::Verdict::kDamaged, h.body_bytes > body.total ? "it is shorter than its header says"
                                                                               : "it is longer than its header says");
  // Layouts 1 and 2 hold whole records, so for them the record size alone has to agree; how the
  // file divides its records into fields matters for layout 3.
  const bool whole_records = h.layout != 3;
  // The checksum has already fitted, so a different size or field list means a journal that is
  // whole but belongs to records of another shape. This comes before the runs are walked.
  if (h.record_size != static_cast<std::uint32_t>(record_size) || (!whole_records && h.fields != fields)) {
    j.verdict = UndoJudgement::Verdict::kForeign;
    j.what = "it holds records of " + std::to_string(h.record_size) + " bytes" +
             (h.record_size == static_cast<std::uint32_t>(record_size) ? " in other fields" : "");
    return j;
  }
  // Needs the fields and the body size decoded above, and comes before the old fields are decoded,
  // so that the walk over them starts from runs known to fit the body.
  const std::string shape = RunsShape(fd, h, err);
  if (err) return Verdict(UndoJudgement::Verdict::kFailed, "", err);
  if (!shape.empty()) return Verdict(UndoJudgement::Verdict::kDamaged, shape);
  if (h.layout == 3) {
    // Every record's old fields decode to their widths, exactly filling their runs.
    err = ForEachUndoBlock(fd, h, 1024, [](const UndoBlock&) { return 0; });
    if (err == EIO) return Verdict(UndoJudgement::Verdict::kDamaged, "a run of it does not hold together");
    if (err) return Verdict(UndoJudgement::Verdict::kFailed, "", err);
  }
  j.verdict = UndoJudgement::Verdict::kWhole;
  return j;
}

// ---- Reading runs -----------------------------------------------------------------

int ForEachUndoBlock(int fd, const UndoHeader& h, std::int64_t block_records,
                     const std::function<int(const UndoBlock&)>& act) {
  const int width = KeptWidth(h);
  const size_t kept = static_cast<size_t>(width);
  const size_t pieces = h.layout == 1 ? 0 : static_cast<size_t>(PiecesPerRecord(width));
  // These buffers are filled anew for each block, so the pointers handed to `act` hold good only
  // during that call. `block_records` must be above zero, or the loop over a run would never
  // advance.
  std::vector<unsigned char> old(static_cast<size_t>(block_records) * kept);
  std::vector<unsigned char> piece_bytes(static_cast<size_t>(block_records) * pieces * 8);
  std::vector<std::uint64_t> piece_sums(static_cast<size_t>(block_records) * pieces);
  const std::uint64_t end = HeaderSize(h.layout) + h.body_bytes;
  std::uint64_t at = HeaderSize(h.layout);
  int err = 0;
  for (std::uint64_t i = 0; i < h.runs; ++i) {
    RunHead run;
    if (std::string wrong = ReadRunHead(fd, h, at, end, run, err); !wrong.empty() || err) return err ? err : EIO;
    at += RunHeadSize(h.layout);
    // The old bytes differ in length from record to record and can only be read in order, while
    // the checksums have fixed places further on. So the first have a reader of their own, ending
    // where the checksums begin, and the second are read by offset.
    Reader olds;
    olds.fd = fd;
    olds.at = at;
    olds.end = at + run.old_bytes;
    const std::uint64_t pieces_at = at + run.old_bytes;
    const std::int64_t count = static_cast<std::int64_t>(run.count);
    for (std::int64_t done = 0; done < count; done += block_records) {
      const std::int64_t n = std::min(block_records, count - done);
      for (std::int64_t r = 0; r < n; ++r) {
        unsigned char* into = old.data() + static_cast<size_t>(r) * kept;
        const bool got = h.layout == 3 ? DecodeOldFields(olds, h.fields, into) : olds.Take(into, kept);
        // A reader that stopped without an errno ran out of bytes or met a length wider than its
        // field; that becomes EIO, the errno the judging takes for damage.
        if (!got) return olds.err ? olds.err : EIO;
      }
      UndoBlock block{static_cast<std::int64_t>(run.first) + done, n, width, old.data(), nullptr};
      if (pieces > 0) {
        const size_t sums = static_cast<size_t>(n) * pieces;
        // With 2 pieces to a record, the block that starts 1024 records into the run has its
        // checksums 1024 * 2 * 8 = 16384 bytes after the first.
        const std::uint64_t from = pieces_at + static_cast<std::uint64_t>(done) * pieces * 8;
        if (ReadAt(fd, piece_bytes.data(), sums * 8, static_cast<off_t>(from), err) != sums * 8) return err ? err : EIO;
        for (size_t s = 0; s < sums; ++s) piece_sums[s] = GetLittleEndian(piece_bytes.data() + 8 * s, 8);
        block.new_pieces = piece_sums.data();
      }
      // Anything but 0 from `act` ends the walk at once and is handed back as it is, so the caller
      // sees its own errno.
      if (int result = act(block)) return result;
    }
    // The old fields fill their part of the run exactly.
    if (olds.at - (olds.filled - olds.pos) != at + run.old_bytes) return EIO;
    at = pieces_at + SumBytes(h, run.count);
  }
  return 0;
}

// Describes as much as can be made out, for a journal that may be damaged: no checksum is tested,
// and the answer is empty where no run can be read.
std::string UndoRecordsInWords(int fd, int record_size) {
  unsigned char bytes[kUndoHeaderSize] = {};
  int err = 0;
  const size_t got = ReadAt(fd, bytes, sizeof bytes, 0, err);
  UndoHeader h;
  if (got >= kUndoHeaderSize && std::memcmp(bytes, kMagic, sizeof kMagic) == 0) h.layout = 3;
  else if (got >= kUndoHeaderSize && std::memcmp(bytes, kSecondMagic, sizeof kSecondMagic) == 0) h.layout = 2;
  else if (got >= kFirstHeaderSize && std::memcmp(bytes, kFirstMagic, sizeof kFirstMagic) == 0) h.layout = 1;
  else return "";
  // The answer is left aside on purpose of the above: the fields are filled in even for a header
  // that would be refused, and the widths are tested again below before they are used.
  DecodeHeader(bytes, h);
  h.record_size = static_cast<std::uint32_t>(record_size);  // the runs' shape as the file's records have it
  if (h.layout != 3) h.fields = {record_size};
  if (h.fields.empty() || KeptWidth(h) <= 0 || KeptWidth(h) > record_size) return "";
  struct stat st;
  if (::fstat(fd, &st) != 0) return "";
  const std::uint64_t end = static_cast<std::uint64_t>(st.st_size);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
  std::uint64_t at = HeaderSize(h.layout);
  // The count of runs is not verified here, so the file's end bounds the walk too; the first run
  // head that makes no sense ends it, and the runs before it are still told.
  for (std::uint64_t i = 0; i < h.runs && at < end; ++i) {
    RunHead run;
    if (!ReadRunHead(fd, h, at, end, run, err).empty() || err) break;
    // Records 0 to 1023 followed by a run starting at 1024 are told as one stretch.
    if (!runs.empty() && runs.back().first + runs.back().second == run.first)
      runs.back().second += run.count;  // a change's blocks follow one another
    else runs.emplace_back(run.first, run.count);
    at += RunHeadSize(h.layout) + run.old_bytes + SumBytes(h, run.count);
  }
  if (runs.empty()) return "";
  constexpr size_t kShown = 6;
  std::vector<std::string> shown;
  std::uint64_t records = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    records += runs[i].second;
    // Runs past the sixth are not listed but still counted in `records`. With 8 runs, 6 are named
    // and the last entry says 2 more.
    if (i >= kShown) continue;
    shown.push_back(runs[i].second == 1
                        ? std::to_string(runs[i].first)
                        : std::to_string(runs[i].first) + " to " + std::to_string(runs[i].first + runs[i].second - 1));
  }
  if (runs.size() > kShown) shown.push_back(std::to_string(runs.size() - kShown) + " more runs of them");
  return (records == 1 ? "record " : "records ") + ListInWords(shown);
}
