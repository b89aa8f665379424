// The skin container's seeds, made by a script from the format's
// description, read as the fuzz target reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "controls/core/ksSkinContainer.h"

TEST(SkinContainer, ReadsTheSeedsMadeFromTheDescription) {
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator("corpus/skin")) {
    if (entry.path().extension() != ".bin") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TksSkinData skin;
    EXPECT_TRUE(TryReadSkinContainer({reinterpret_cast<const Byte*>(blob.data()), blob.size()}, skin)) << entry.path();
    EXPECT_EQ(WriteSkinContainer(skin), blob);
    ++read;
  }
  EXPECT_GE(read, 1);
}
