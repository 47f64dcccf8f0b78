// Result rows and statistics for the benchmark drivers.

#include "bench/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Formats results and condenses samples: a median is the 0.5 percentile, a ratio goes through the
// same fixed-point text as other figures, and a figure that cannot be taken ends the process.
void PrintRow(const ResultRow& row) {
  std::printf("| %s | %s | %s | %s | %s | %s |\n", row.figure.c_str(), row.ours.c_str(), row.reference.c_str(),
              row.ratio.c_str(), row.goal.c_str(), row.met ? "yes" : "**no**");
  std::fflush(stdout);
}

bool SmokeRun(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--smoke") == 0) return true;
  return false;
}

double Median(std::vector<double> values) { return Percentile(std::move(values), 0.5); }

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) Fail("no samples");
  std::sort(values.begin(), values.end());
  // Ranks count from 1: 15 values at 0.5 give ceil(7.5) = 8, the middle one. The clamp lifts rank
  // 0, from a fraction of 0, to the smallest value.
  size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string RatioText(double ratio) { return Fixed(ratio, 2) + " x"; }

void Fail(const std::string& why) {
  std::fprintf(stderr, "benchmark failed: %s\n", why.c_str());
  // exit runs the atexit handlers, so scratch directories are still removed after a failure.
  std::exit(1);
}
