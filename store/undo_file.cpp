// The undo file's layout: its header and runs written and read, and what a file found
// under its name is.

#include "store/undo_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "console/files/file_access.h"
#include "console/text.h"

namespace {

constexpr char kMagic[24] = "wdkedit undo file 2\r\n\x1a";
constexpr char kFormerMagic[24] = "wdkedit undo file\r\n\x1a";  // the layout before
constexpr size_t kFormerHeaderSize = 64;
constexpr std::uint32_t kFormerSealed = 1;
constexpr size_t kChecksummedHeader = 120;
constexpr std::uint32_t kCommittedMark = 2;
// The largest block of an undo file read at a time while it is judged.
constexpr size_t kJudgeBlockBytes = 1 << 20;
// Record numbers past this are no record of any file the editor works on, and keep
// every product of a count and a record size far from overflowing.
constexpr std::uint64_t kRecordNumberLimit = std::uint64_t{1} << 32;

std::uint64_t WholeChecksum(const unsigned char* header, size_t header_bytes, const StreamChecksum& body) {
  StreamChecksum c;
  ChecksumAdd(c, header, header_bytes);
  unsigned char tail[16];
  PutLittleEndian(tail, body.total, 8);
  PutLittleEndian(tail + 8, ChecksumValue(body), 8);
  ChecksumAdd(c, tail, sizeof tail);
  return ChecksumValue(c);
}

size_t HeaderSize(const UndoHeader& h) { return h.layout == 1 ? kFormerHeaderSize : kUndoHeaderSize; }

bool AllZero(const unsigned char* bytes, size_t size) {
  return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

// The fields of a header read from `bytes` (at least its size). False when a field
// holds what no undo file of ours writes.
bool DecodeHeader(const unsigned char* bytes, UndoHeader& h) {
  if (h.layout == 1) {
    const std::uint64_t state = GetLittleEndian(bytes + 24, 4);
    h.sealed = state == kFormerSealed;
    h.record_size = static_cast<std::uint32_t>(GetLittleEndian(bytes + 28, 4));
    h.runs = GetLittleEndian(bytes + 32, 8);
    h.body_bytes = GetLittleEndian(bytes + 40, 8);
    h.checksum = GetLittleEndian(bytes + 48, 8);
    return state <= kFormerSealed;
  }
  h.record_size = static_cast<std::uint32_t>(GetLittleEndian(bytes + 24, 4));
  const std::uint64_t sector = GetLittleEndian(bytes + 28, 4);
  h.runs = GetLittleEndian(bytes + 32, 8);
  h.body_bytes = GetLittleEndian(bytes + 40, 8);
  h.records = GetLittleEndian(bytes + 48, 8);
  h.change.began = static_cast<std::int64_t>(GetLittleEndian(bytes + 56, 8));
  const std::uint64_t kind = GetLittleEndian(bytes + 64, 4);
  h.change.kind = static_cast<ChangeKind>(kind);
  const std::uint64_t mark = GetLittleEndian(bytes + 68, 4);
  h.committed = mark == kCommittedMark;
  h.change.edited_record = static_cast<std::int64_t>(GetLittleEndian(bytes + 72, 8));
  h.checksum = GetLittleEndian(bytes + 120, 8);
  return sector == kSectorSize && (kind == 1 || kind == 2) && mark <= kCommittedMark && AllZero(bytes + 80, 40) &&
         h.change.edited_record >= -1;
}

UndoJudgement Verdict(UndoJudgement::Verdict verdict, std::string what = "", int err = 0) {
  UndoJudgement j;
  j.verdict = verdict;
  j.what = std::move(what);
  j.err = err;
  return j;
}

// Whether the runs fill the body exactly as the header says, each of records that
// can be; a header of the layout before gets the count of their records. Gives "" or
// what is wrong.
std::string RunsShape(int fd, UndoHeader& h, int& err) {
  std::uint64_t at = HeaderSize(h), end = at + h.body_bytes, records = 0;
  for (std::uint64_t run = 0; run < h.runs; ++run) {
    unsigned char head[kUndoRunHeadSize];
    if (end - at < sizeof head) return "its runs do not fit in it";
    if (ReadAt(fd, head, sizeof head, static_cast<off_t>(at), err) != sizeof head) return err ? "" : "it is cut short";
    const std::uint64_t first = GetLittleEndian(head, 8), count = GetLittleEndian(head + 8, 8);
    if (first >= kRecordNumberLimit || count == 0 || count > kRecordNumberLimit - first)
      return "a run of it names no records";
    const std::uint64_t bytes = RunBytes(h, static_cast<std::int64_t>(count));
    at += sizeof head;
    if (end - at < bytes) return "a run of it lies past its end";
    at += bytes;
    records += count;
  }
  if (at != end) return "its runs do not fill it";
  if (h.layout == 2 && records != h.records) return "its runs do not add up to its records";
  h.records = records;
  return "";
}

}  // namespace

// ---- Pieces -----------------------------------------------------------------------

int PiecesPerRecord(int record_size) { return (record_size - 1) / kSectorSize + 2; }

void PieceOfRecord(std::int64_t n, int record_size, int i, size_t& from, size_t& to) {
  const std::uint64_t size = static_cast<std::uint64_t>(record_size), sector = kSectorSize;
  const std::uint64_t start = static_cast<std::uint64_t>(n) * size, end = start + size;
  const std::uint64_t lo = i == 0 ? start : (start / sector + static_cast<std::uint64_t>(i)) * sector;
  const std::uint64_t hi = std::min(end, (start / sector + static_cast<std::uint64_t>(i) + 1) * sector);
  from = to = static_cast<size_t>(size);
  if (lo >= end) return;
  from = static_cast<size_t>(lo - start);
  to = static_cast<size_t>(hi - start);
}

void ChecksumPieces(std::int64_t n, int record_size, const unsigned char* record, std::uint64_t* out) {
  for (int i = 0; i < PiecesPerRecord(record_size); ++i) {
    size_t from = 0, to = 0;
    PieceOfRecord(n, record_size, i, from, to);
    out[i] = from < to ? ChecksumOf(record + from, to - from) : 0;
  }
}

// ---- Writing ----------------------------------------------------------------------

void EncodeUndoHeader(const UndoHeader& h, const StreamChecksum& body, unsigned char out[kUndoHeaderSize]) {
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
  PutLittleEndian(out + 120, WholeChecksum(out, kChecksummedHeader, body), 8);
}

void EncodeRunHead(std::int64_t first, std::int64_t count, unsigned char out[kUndoRunHeadSize]) {
  PutLittleEndian(out, static_cast<std::uint64_t>(first), 8);
  PutLittleEndian(out + 8, static_cast<std::uint64_t>(count), 8);
}

std::uint64_t RunBytes(const UndoHeader& h, std::int64_t count) {
  const std::uint64_t per_record =
      h.record_size +
      (h.layout == 1 ? 0u : 8u * static_cast<unsigned>(PiecesPerRecord(static_cast<int>(h.record_size))));
  return static_cast<std::uint64_t>(count) * per_record;
}

// ---- Judging ----------------------------------------------------------------------

UndoJudgement JudgeUndoFile(int fd, int record_size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Verdict(UndoJudgement::Verdict::kFailed, "", errno);
  if (!S_ISREG(st.st_mode)) return Verdict(UndoJudgement::Verdict::kNotOurs, "it is no regular file");
  unsigned char bytes[kUndoHeaderSize] = {};
  int err = 0;
  const size_t got = ReadAt(fd, bytes, sizeof bytes, 0, err);
  if (err) return Verdict(UndoJudgement::Verdict::kFailed, "", err);

  // Shorter than a magic: an empty file (one a removal could only empty), or a start
  // of one, cut short while it was written by the layout before.
  if (got < sizeof kMagic) {
    const bool start_of_ours = std::memcmp(bytes, kMagic, got) == 0 || std::memcmp(bytes, kFormerMagic, got) == 0;
    return start_of_ours ? Verdict(UndoJudgement::Verdict::kCutShort)
                         : Verdict(UndoJudgement::Verdict::kNotOurs, "it does not begin as one");
  }
  UndoJudgement j;
  if (std::memcmp(bytes, kMagic, sizeof kMagic) == 0) {
    j.header.layout = 2;
  } else if (std::memcmp(bytes, kFormerMagic, sizeof kFormerMagic) == 0) {
    j.header.layout = 1;
  } else {
    return Verdict(UndoJudgement::Verdict::kNotOurs, "it does not begin as one");
  }
  UndoHeader& h = j.header;
  const size_t header_size = HeaderSize(h);
  if (got < header_size) {
    return h.layout == 1 ? Verdict(UndoJudgement::Verdict::kCutShort)
                         : Verdict(UndoJudgement::Verdict::kDamaged, "it is cut short within its header");
  }
  if (!DecodeHeader(bytes, h)) return Verdict(UndoJudgement::Verdict::kDamaged, "its header is damaged");
  if (h.layout == 1 && !h.sealed) return Verdict(UndoJudgement::Verdict::kCutShort);
  if (h.record_size != static_cast<std::uint32_t>(record_size)) {
    j.verdict = UndoJudgement::Verdict::kForeign;
    j.what = "it holds records of " + std::to_string(h.record_size) + " bytes";
    return j;
  }
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  if (h.body_bytes > size || size - h.body_bytes != header_size) {
    const bool shorter = size < header_size + h.body_bytes;
    return Verdict(UndoJudgement::Verdict::kDamaged,
                   shorter ? "it is shorter than its header says" : "it is longer than its header says");
  }
  StreamChecksum& body = j.body;
  std::vector<unsigned char> block(
      static_cast<size_t>(std::min<std::uint64_t>(kJudgeBlockBytes, std::max<std::uint64_t>(h.body_bytes, 1))));
  for (std::uint64_t done = 0; done < h.body_bytes;) {
    const size_t want = static_cast<size_t>(std::min<std::uint64_t>(block.size(), h.body_bytes - done));
    if (ReadAt(fd, block.data(), want, static_cast<off_t>(header_size + done), err) != want)
      return err ? Verdict(UndoJudgement::Verdict::kFailed, "", err)
                 : Verdict(UndoJudgement::Verdict::kDamaged, "it is shorter than its header says");
    ChecksumAdd(body, block.data(), want);
    done += want;
  }
  const size_t checksummed = h.layout == 1 ? 48 : kChecksummedHeader;
  if (WholeChecksum(bytes, checksummed, body) != h.checksum)
    return Verdict(UndoJudgement::Verdict::kDamaged, "its checksum does not match: bytes of it changed on the disk");
  const std::string shape = RunsShape(fd, h, err);
  if (err) return Verdict(UndoJudgement::Verdict::kFailed, "", err);
  if (!shape.empty()) return Verdict(UndoJudgement::Verdict::kDamaged, shape);
  j.verdict = UndoJudgement::Verdict::kWhole;
  return j;
}

// ---- Reading runs -----------------------------------------------------------------

int ForEachUndoBlock(int fd, const UndoHeader& h, std::int64_t block_records,
                     const std::function<int(const UndoBlock&)>& act) {
  const size_t size = h.record_size;
  const size_t pieces = h.layout == 1 ? 0 : static_cast<size_t>(PiecesPerRecord(static_cast<int>(size)));
  std::vector<unsigned char> old(static_cast<size_t>(block_records) * size);
  std::vector<unsigned char> piece_bytes(static_cast<size_t>(block_records) * pieces * 8);
  std::vector<std::uint64_t> piece_sums(static_cast<size_t>(block_records) * pieces);
  std::uint64_t at = HeaderSize(h);
  int err = 0;
  for (std::uint64_t run = 0; run < h.runs; ++run) {
    unsigned char head[kUndoRunHeadSize];
    if (ReadAt(fd, head, sizeof head, static_cast<off_t>(at), err) != sizeof head) return err ? err : EIO;
    at += sizeof head;
    const std::int64_t first = static_cast<std::int64_t>(GetLittleEndian(head, 8));
    const std::int64_t count = static_cast<std::int64_t>(GetLittleEndian(head + 8, 8));
    if (first < 0 || count <= 0) return EIO;
    const std::uint64_t pieces_at = at + static_cast<std::uint64_t>(count) * size;
    for (std::int64_t done = 0; done < count; done += block_records) {
      const std::int64_t n = std::min(block_records, count - done);
      const size_t bytes = static_cast<size_t>(n) * size;
      if (ReadAt(fd, old.data(), bytes, static_cast<off_t>(at + static_cast<std::uint64_t>(done) * size), err) != bytes)
        return err ? err : EIO;
      UndoBlock block{first + done, n, old.data(), nullptr};
      if (pieces > 0) {
        const size_t sums = static_cast<size_t>(n) * pieces;
        const std::uint64_t from = pieces_at + static_cast<std::uint64_t>(done) * pieces * 8;
        if (ReadAt(fd, piece_bytes.data(), sums * 8, static_cast<off_t>(from), err) != sums * 8) return err ? err : EIO;
        for (size_t i = 0; i < sums; ++i) piece_sums[i] = GetLittleEndian(piece_bytes.data() + 8 * i, 8);
        block.new_pieces = piece_sums.data();
      }
      if (int result = act(block)) return result;
    }
    at += RunBytes(h, count);
  }
  return 0;
}

std::string UndoRecordsInWords(int fd, int record_size) {
  unsigned char bytes[kUndoHeaderSize] = {};
  int err = 0;
  const size_t got = ReadAt(fd, bytes, sizeof bytes, 0, err);
  UndoHeader h;
  if (got >= kUndoHeaderSize && std::memcmp(bytes, kMagic, sizeof kMagic) == 0) h.layout = 2;
  else if (got >= kFormerHeaderSize && std::memcmp(bytes, kFormerMagic, sizeof kFormerMagic) == 0) h.layout = 1;
  else return "";
  DecodeHeader(bytes, h);
  h.record_size = static_cast<std::uint32_t>(record_size);  // the runs' shape as the file's records have it
  struct stat st;
  if (::fstat(fd, &st) != 0) return "";
  const std::uint64_t end = static_cast<std::uint64_t>(st.st_size);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
  std::uint64_t at = HeaderSize(h);
  for (std::uint64_t run = 0; run < h.runs && at + kUndoRunHeadSize <= end; ++run) {
    unsigned char head[kUndoRunHeadSize];
    if (ReadAt(fd, head, sizeof head, static_cast<off_t>(at), err) != sizeof head) break;
    const std::uint64_t first = GetLittleEndian(head, 8), count = GetLittleEndian(head + 8, 8);
    if (first >= kRecordNumberLimit || count == 0 || count > kRecordNumberLimit - first) break;
    if (!runs.empty() && runs.back().first + runs.back().second == first)
      runs.back().second += count;  // a change's blocks follow one another
    else runs.emplace_back(first, count);
    at += kUndoRunHeadSize + RunBytes(h, static_cast<std::int64_t>(count));
  }
  if (runs.empty()) return "";
  constexpr size_t kShown = 6;
  std::vector<std::string> shown;
  std::uint64_t records = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    records += runs[i].second;
    if (i >= kShown) continue;
    shown.push_back(runs[i].second == 1
                        ? std::to_string(runs[i].first)
                        : std::to_string(runs[i].first) + " to " + std::to_string(runs[i].first + runs[i].second - 1));
  }
  if (runs.size() > kShown) shown.push_back(std::to_string(runs.size() - kShown) + " more runs of them");
  return (records == 1 ? "record " : "records ") + ListInWords(shown);
}
