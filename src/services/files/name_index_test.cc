#include "services/files/name_index.h"

#include <gtest/gtest.h>

namespace drospikr {
namespace {

TEST(NameIndex, FindsTheNameAsWrittenElseTheFirstCaseVariantInByteOrder) {
  NameIndex index;
  for (const char* name : {"shot001.bmp", "SHOT002.BMP", "Shot002.bmp", "shot002.bmP", "pics",
                           "PICS", "Readme", "z"}) {
    index.Add(name);
  }
  struct Case {
    const char* name;
    std::optional<std::string> found;
  } cases[] = {
      {"shot001.bmp", "shot001.bmp"},
      {"SHOT001.BMP", "shot001.bmp"},
      {"shot002.bmp", "SHOT002.BMP"},  // 'S' sorts before 's'
      {"Shot002.bmp", "Shot002.bmp"},  // as written wins
      {"pics", "pics"},
      {"Pics", "PICS"},
      {"readme", "Readme"},
      {"shot003.bmp", std::nullopt},
      {"shot00", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(index.Find(c.name), c.found) << c.name;
    EXPECT_EQ(index.HasAnySpelling(c.name), c.found.has_value()) << c.name;
  }
  EXPECT_EQ(index.size(), 8u);
}

TEST(NameIndex, OnlyTheLettersAToZMatchWithoutCase) {
  NameIndex index;
  index.Add("\xc3\x89t\xc3\xa9.bmp");  // "Été.bmp": bytes beyond ASCII match only as written
  index.Add("a_b");
  EXPECT_EQ(index.Find("\xc3\xa9t\xc3\xa9.bmp"), std::nullopt);
  EXPECT_EQ(index.Find("\xc3\x89T\xc3\xa9.BMP"), "\xc3\x89t\xc3\xa9.bmp");
  EXPECT_EQ(index.Find("A_B"), "a_b");
  EXPECT_EQ(index.Find("a\x7f"
                       "b"),
            std::nullopt);
}

TEST(NameIndex, AddAndRemoveKeepItRightThroughGrowth) {
  NameIndex index;
  for (int i = 0; i < 5000; ++i) index.Add("name" + std::to_string(i));
  for (int i = 0; i < 5000; i += 2) index.Remove("name" + std::to_string(i));
  index.Remove("absent");
  index.Add("name1");  // there already: stays once
  EXPECT_EQ(index.size(), 2500u);
  for (int i = 0; i < 5000; ++i) {
    std::string name = "NAME" + std::to_string(i);
    ASSERT_EQ(index.Find(name).has_value(), i % 2 == 1) << name;
    ASSERT_EQ(index.HasAnySpelling(name), i % 2 == 1) << name;  // past removed slots too
  }
  for (int i = 0; i < 5000; i += 2) index.Add("Name" + std::to_string(i));
  EXPECT_EQ(index.Find("name10"), "Name10");
  EXPECT_EQ(index.size(), 5000u);
  EXPECT_LT(index.bytes() / index.size(), 64u);
}

TEST(NameIndex, NamesAddedAndRemovedOverAndOverLeaveRoomToFindAndAdd) {
  // Few names at any time but many removed ones: their slots count when the index grows, or
  // it fills with them and a search for a missing name never ends.
  // Half the slots free after every change tells a growth that forgets them long before a
  // search finds none free.
  NameIndex index;
  for (int i = 0; i < 20000; ++i) {
    std::string name = "shot" + std::to_string(i) + ".bmp";
    index.Add(name);
    ASSERT_GE(index.freeSlots() * 2, index.slots()) << i;
    ASSERT_TRUE(index.Contains(name)) << i;
    ASSERT_FALSE(index.HasAnySpelling("absent.bmp")) << i;
    index.Remove(name);
  }
  EXPECT_EQ(index.size(), 0u);
  EXPECT_LT(index.bytes(), 64u * 1024);
}

}  // namespace
}  // namespace drospikr
