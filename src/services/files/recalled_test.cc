#include "services/files/recalled.h"

#include <gtest/gtest.h>

#include <string>

namespace drospikr {
namespace {

TEST(Recalled, AnswersItsOwnFolderWithinItsReachAndNothingElse) {
  const struct {
    const char* key;
    uint64_t now;
    bool answers;
  } cases[] = {{"0/pics/001", 5, true},
               {"0/pics/001", 7, true},
               {"0/pics/001", 8, false},
               {"0/pics/002", 6, false},
               {"1/pics/001", 6, false}};
  for (const auto& c : cases) {
    Recalled<std::string> listing(/*reach=*/2);
    listing.Keep("0/pics/001", 5, "names");
    EXPECT_EQ(listing.For(c.key, c.now) != nullptr, c.answers) << c.key << " " << c.now;
    EXPECT_EQ(listing.Within(c.now), c.now <= 7) << c.now;
    // The program's own changes reach what is kept, whatever its age.
    EXPECT_NE(listing.Kept("0/pics/001"), nullptr);
    EXPECT_EQ(listing.given(), 0);  // a look is no answer
  }
}

TEST(Recalled, ATakenOrOnceGivenAnswerIsGoneAndAForgottenOneToo) {
  Recalled<int> scan(/*reach=*/1);
  scan.Keep("0/pics", 3, 7);
  EXPECT_EQ(scan.Take("0/pics", 4), 7);
  EXPECT_EQ(scan.Take("0/pics", 4), std::nullopt);
  scan.Keep("0/pics", 4, 8);
  ASSERT_NE(scan.For("0/pics", 4), nullptr);
  scan.Gave(/*once=*/false);
  EXPECT_NE(scan.For("0/pics", 5), nullptr);
  scan.Gave(/*once=*/true);
  EXPECT_EQ(scan.For("0/pics", 5), nullptr);
  EXPECT_EQ(scan.given(), 3);
  scan.Keep("0/pics", 6, 9);
  scan.Forget();
  EXPECT_EQ(scan.For("0/pics", 6), nullptr);
  EXPECT_EQ(scan.Kept("0/pics"), nullptr);
  // Kept anew: the newest read replaces the folder it is of.
  scan.Keep("0/pics", 6, 9);
  scan.Keep("0/PICS", 6, 10);
  EXPECT_EQ(scan.For("0/pics", 6), nullptr);
  EXPECT_EQ(*scan.For("0/PICS", 6), 10);
}

}  // namespace
}  // namespace drospikr
