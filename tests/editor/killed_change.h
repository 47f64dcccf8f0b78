// What the tests of changes to trivia.dat share: a file of numbered records made anew
// for each test, a start that puts back what a change left, and a change of every
// record in a child that ends as if killed part way.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "console/console_services.h"
#include "editor/trivia_change.h"
#include "editor/trivia_file.h"
#include "editor/trivia_recovery.h"
#include "tests/editor/trivia_files.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_io.h"

namespace killed_change {

inline constexpr int kRecords = 3000;  // three of a change's blocks
// When the changes of these tests began: 2025-12-19 00:00 UTC.
inline constexpr std::int64_t kBegan = 1766102400;
inline const ChangeDescription kImport{ChangeKind::kImport, -1, kBegan};

// What a start puts back, the start itself without a fault.
inline PutBack Recover() {
  int err = 0;
  const PutBack put_back = RecoverTriviaFile(err);
  EXPECT_EQ(err, 0);
  return put_back;
}

inline std::vector<std::int64_t> AllRecords(int count) {
  std::vector<std::int64_t> all(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n) all[static_cast<size_t>(n)] = n;
  return all;
}

struct KilledChangeTest : ::testing::Test {
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    original = MakeTriviaBytes(NumberedRecords(kRecords));
    WriteFileBytes("trivia.dat", original);
  }
  void TearDown() override {
    (void)TakeLinesAfterTheEnd();
    UseTriviaFileName(kTriviaFileName);
  }

  // A change of every record in a child, an editor's, that ends as if killed at the
  // edit call `end_at`: the edit is asked of each record once while the old bytes are
  // saved (calls 1 to 3000), then again block by block as they are written (3001 on).
  void ChangeEndingAt(int end_at) {
    const int status = RunInChild({}, [end_at] {
      RecordStore store;
      if (OpenTriviaFileFor(store, RecordAccess::kReadWrite, TriviaUser::kImport) != 0) return 1;
      int calls = 0;
      TriviaChangeReport report;
      ChangeTriviaRecords(
          store, AllRecords(kRecords),
          [&](std::int64_t n, TriviaRecord& record) {
            if (++calls == end_at) ::_exit(9);
            return ApplyEdit(record, "Changed " + std::to_string(n), "");
          },
          kImport, report);
      return 2;
    });
    ASSERT_EQ(status, 9);
  }

  ScratchDir dir;
  std::string original;
};

}  // namespace killed_change
