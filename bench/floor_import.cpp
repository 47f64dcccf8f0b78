// The floor of an import: a small program that does only the work of the change's
// protocol, as the benchmark's reference. It reads the text (number, tab, question,
// tab, answer; an empty number takes the next free slot) and trivia.dat once, a block
// at a time, edits
// each record's question and answer as wdkedit does, and for the records that change:
// their old fields (trailing zeros left out) and a CRC32C of each sector piece of their
// new ones into a journal, fsync, renamed into place, the folder fsynced; the fields
// written in place, fsync; the journal unlinked, the folder fsynced. Before the journal
// the file is read again, each record's question and answer checksummed, as the
// import checks its plan once it holds the file alone (others read, browse and write
// while it reads its text). No other checks, no messages: what is left is the
// protocol's own cost.
// Usage: floor_import TEXT   (in the folder of trivia.dat)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kRecord = 615, kFields = 357, kQuestion = 256, kSector = 512;

[[noreturn]] void Die(const char* what) {
  std::perror(what);
  std::exit(1);
}

// CRC32C: the CPU's instruction where it has one, else a table a byte at a time.
std::uint32_t Crc32cTable(std::uint32_t crc, const unsigned char* p, size_t n) {
  static std::uint32_t table[256];
  if (!table[1])
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0x82F63B78u : c >> 1;
      table[i] = c;
    }
  while (n--) crc = table[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) std::uint32_t Crc32cHardware(std::uint32_t crc, const unsigned char* p, size_t n) {
  std::uint64_t c = crc;
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    c = __builtin_ia32_crc32di(c, word);
  }
  crc = static_cast<std::uint32_t>(c);
  for (; n > 0; --n) crc = __builtin_ia32_crc32qi(crc, *p++);
  return crc;
}
#endif

std::uint32_t Crc32c(const unsigned char* p, size_t n) {
#if defined(__x86_64__)
  static const bool hardware = __builtin_cpu_supports("sse4.2");
  if (hardware) return ~Crc32cHardware(~0u, p, n);
#endif
  return ~Crc32cTable(~0u, p, n);
}

// The whole file in one read, into memory not first filled.
std::unique_ptr<unsigned char[]> ReadAll(int fd, size_t& size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) Die("fstat");
  size = static_cast<size_t>(st.st_size);
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[size + 1]);
  if (::pread(fd, bytes.get(), size, 0) != static_cast<ssize_t>(size)) Die("read");
  return bytes;
}

void WriteAll(int fd, const void* bytes, size_t size, off_t at) {
  if (::pwrite(fd, bytes, size, at) != static_cast<ssize_t>(size)) Die("write");
}

void SyncFolder() {
  const int dir = ::open(".", O_RDONLY | O_DIRECTORY);
  if (dir < 0 || ::fsync(dir) != 0) Die("fsync of the folder");
  ::close(dir);
}

// The record's question and answer as an edit makes them: the question as given, the
// answer in capitals unless empty.
bool Edit(unsigned char* record, const std::string& question, const std::string& answer) {
  unsigned char fields[kFields];
  std::memcpy(fields, record, kFields);
  const size_t q = std::min<size_t>(question.size(), 255);
  fields[0] = static_cast<unsigned char>(q);
  std::memcpy(fields + 1, question.data(), q);
  if (!answer.empty()) {
    const size_t a = std::min<size_t>(answer.size(), 100);
    fields[kQuestion] = static_cast<unsigned char>(a);
    for (size_t i = 0; i < a; ++i) {
      const char c = answer[i];
      fields[kQuestion + 1 + i] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
  }
  if (std::memcmp(fields, record, kFields) == 0) return false;
  std::memcpy(record, fields, kFields);
  return true;
}

bool FreeSlot(const unsigned char* record) { return record[0] == 4 && std::memcmp(record + 1, "Nada", 4) == 0; }

void Put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: floor_import TEXT\n");
    return 2;
  }
  const int text_fd = ::open(argv[1], O_RDONLY);
  if (text_fd < 0) Die(argv[1]);
  size_t text_size = 0;
  const std::unique_ptr<unsigned char[]> text_bytes = ReadAll(text_fd, text_size);
  const std::string text(reinterpret_cast<const char*>(text_bytes.get()), text_size);
  ::close(text_fd);
  const int fd = ::open("trivia.dat", O_RDWR);
  if (fd < 0) Die("trivia.dat");
  struct stat st;
  if (::fstat(fd, &st) != 0) Die("fstat");
  const size_t count = std::min<size_t>(static_cast<size_t>(st.st_size) / kRecord, 32768);

  // The lines: a record number each, or none for the next free slot.
  struct Line {
    size_t n;
    bool numbered;
    std::string question, answer;
  };
  std::vector<Line> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const size_t tab1 = text.find('\t', at), tab2 = tab1 == std::string::npos ? tab1 : text.find('\t', tab1 + 1);
    if (tab2 != std::string::npos && tab2 < end)
      lines.push_back({tab1 == at ? 0 : std::strtoul(text.c_str() + at, nullptr, 10), tab1 != at,
                       text.substr(tab1 + 1, tab2 - tab1 - 1), text.substr(tab2 + 1, end - tab2 - 1)});
    at = end + 1;
  }
  std::vector<size_t> numbered;  // the numbered lines, in record order
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].numbered) numbered.push_back(i);
  std::sort(numbered.begin(), numbered.end(), [&](size_t x, size_t y) { return lines[x].n < lines[y].n; });

  // The file read once, a block at a time; the changed records' old and new fields kept.
  constexpr size_t kBlock = 1024;
  std::vector<unsigned char> block(kBlock * kRecord);
  std::vector<size_t> changed;
  std::string old, now;
  size_t next_numbered = 0, next_free_line = 0;
  const auto next_free = [&] {
    while (next_free_line < lines.size() && lines[next_free_line].numbered) ++next_free_line;
    return next_free_line;
  };
  for (size_t first = 0; first < count; first += kBlock) {
    const size_t in_block = std::min(kBlock, count - first);
    if (::pread(fd, block.data(), in_block * kRecord, static_cast<off_t>(first * kRecord)) !=
        static_cast<ssize_t>(in_block * kRecord))
      Die("read");
    for (size_t r = 0; r < in_block; ++r) {
      unsigned char* record = block.data() + r * kRecord;
      const Line* line = nullptr;
      if (next_numbered < numbered.size() && lines[numbered[next_numbered]].n == first + r)
        line = &lines[numbered[next_numbered++]];
      else if (FreeSlot(record) && next_free() < lines.size()) line = &lines[next_free_line++];
      if (!line) continue;
      unsigned char was[kFields];
      std::memcpy(was, record, kFields);
      if (!Edit(record, line->question, line->answer)) continue;
      changed.push_back(first + r);
      old.append(reinterpret_cast<const char*>(was), kFields);
      now.append(reinterpret_cast<const char*>(record), kFields);
    }
  }
  if (changed.empty()) return 0;

  // Read again, as the import does once it holds the file alone for its writes: every
  // record's question and answer as the plan found them (another program may have
  // written one while the text was read).
  for (size_t first = 0, i = 0; first < count; first += kBlock) {
    const size_t in_block = std::min(kBlock, count - first);
    if (::pread(fd, block.data(), in_block * kRecord, static_cast<off_t>(first * kRecord)) !=
        static_cast<ssize_t>(in_block * kRecord))
      Die("read");
    for (size_t r = 0; r < in_block; ++r) {
      const unsigned char* fields = block.data() + r * kRecord;
      if (i < changed.size() && changed[i] == first + r) {
        if (std::memcmp(fields, old.data() + i * kFields, kFields) != 0) Die("changed since");
        ++i;
      } else if (Crc32c(fields, kFields) == 0x12345678u) {
        std::fputc(0, stderr);  // the checksum kept from being left out
      }
    }
  }

  // The journal: a header, then each record's number, its old fields trimmed, and the
  // CRC32C of each sector piece of its new fields; its own CRC32C at the end.
  std::string journal(64, '\0');
  for (size_t i = 0; i < changed.size(); ++i) {
    const size_t n = changed[i];
    Put(journal, n, 8);
    const unsigned char* was = reinterpret_cast<const unsigned char*>(old.data()) + i * kFields;
    for (const size_t width : {kQuestion, kFields - kQuestion}) {
      size_t kept = width;
      while (kept > 0 && was[kept - 1] == 0) --kept;
      Put(journal, kept, 2);
      journal.append(reinterpret_cast<const char*>(was), kept);
      was += width;
    }
    const unsigned char* fields = reinterpret_cast<const unsigned char*>(now.data()) + i * kFields;
    const size_t start = n * kRecord, boundary = (start / kSector + 1) * kSector;
    const size_t first = std::min(kFields, boundary - start);
    Put(journal, Crc32c(fields, first), 4);
    Put(journal, first < kFields ? Crc32c(fields + first, kFields - first) : 0, 4);
  }
  Put(journal, Crc32c(reinterpret_cast<const unsigned char*>(journal.data()), journal.size()), 4);
  const int jfd = ::open("TRIVFLOR.WDK", O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (jfd < 0) Die("the journal");
  WriteAll(jfd, journal.data(), journal.size(), 0);
  if (::fsync(jfd) != 0) Die("fsync of the journal");
  ::close(jfd);
  if (::rename("TRIVFLOR.WDK", "trivia.und") != 0) Die("rename");
  SyncFolder();

  for (size_t i = 0; i < changed.size(); ++i)
    WriteAll(fd, now.data() + i * kFields, kFields, static_cast<off_t>(changed[i] * kRecord));
  if (::fsync(fd) != 0) Die("fsync of trivia.dat");
  ::close(fd);
  if (::unlink("trivia.und") != 0) Die("unlink");
  SyncFolder();
  return 0;
}
