// textpool_test.cc - texts kept in a pool come back as they were added.
#include "text/textpool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hsum {
namespace {

// Texts of many lengths, the empty one among them, and some that fill a block
// to its last byte, so that a text lands at every kind of place: the start of
// a block, right after one that is exactly full, and past the end of a full
// block if the pool got it wrong.
TEST(TextPoolTest, EveryTextComesBackAtEveryPlaceInABlock) {
  const std::size_t block = 1024 * 1024;
  const std::vector<std::string> texts = {
      "",
      "a",
      std::string(block - 1, 'b'),
      "",  // the first block is now exactly full
      "c",
      std::string(block - 1, 'd'),
      "",
      "",
      std::string(block + 10, 'e'),  // larger than a block: a block of its own
      "",
      "f",
  };
  TTextPool pool;
  std::vector<TTextRef> refs;
  for (const std::string& text : texts) refs.push_back(pool.Add(text));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(pool.View(refs[i]), texts[i]) << i;
  }
}

TEST(TextPoolTest, AnEmptyPoolHoldsTheEmptyText) {
  TTextPool pool;
  EXPECT_EQ(pool.View(pool.Add("")), "");
}

}  // namespace
}  // namespace hsum
