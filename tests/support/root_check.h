// The one check for a case that only root can run: one that drops to the unprivileged
// user, or one that shows root's own refusal of a file with no write bit. Run by
// anyone else, the case is skipped and says why.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

// Written as an if with an empty branch, so an else after it cannot attach to it.
#define SKIP_UNLESS_ROOT() \
  if (::geteuid() == 0) {  \
  } else GTEST_SKIP() << "needs root, as the suite runs in CI"
