// Writes a "trivia.dat" from a text file of "question|answer" lines ("Nada" alone
// for a free slot): 615-byte records of a length-prefixed question (255 bytes), a
// length-prefixed answer (100 bytes) and 258 bytes the module keeps for itself.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_sample_trivia QUESTIONS.txt trivia.dat\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!in || !out) {
    std::cerr << "make_sample_trivia: cannot open " << (!in ? argv[1] : argv[2]) << "\n";
    return 1;
  }
  std::string line;
  int records = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t bar = line.find('|');
    std::string question = line.substr(0, bar).substr(0, 255);
    std::string answer = bar == std::string::npos ? "" : line.substr(bar + 1).substr(0, 100);
    std::string record(615, '\0');
    record[0] = static_cast<char>(question.size());
    record.replace(1, question.size(), question);
    record[256] = static_cast<char>(answer.size());
    record.replace(257, answer.size(), answer);
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
    ++records;
  }
  if (!out.flush()) {
    std::cerr << "make_sample_trivia: write failed\n";
    return 1;
  }
  std::printf("%s: %d records\n", argv[2], records);
  return 0;
}
