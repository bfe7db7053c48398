#include "zzm/name_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "ascii.h"

namespace quavrix {
namespace {

// Shows control and high bytes as \xNN, so that a failing case names itself.
std::string printable(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) {
      shown += c;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    }
  }
  return shown;
}

// "screen", "console output", "refused 64", or the built full name.
std::string describe(const NameCheckResult& result) {
  if (const auto* device = std::get_if<ConsoleDevice>(&result)) {
    return *device == ConsoleDevice::kScreen ? "screen" : "console output";
  }
  if (const auto* refusal = std::get_if<NameRefusal>(&result)) {
    return "refused " + std::to_string(refusal->failureNumber);
  }
  const auto& built = std::get<DosName>(result);
  // The components are the full name's parts after the drive.
  std::string joined = {built.drive(), ':'};
  for (const std::string& component : built.components) joined += "\\" + component;
  EXPECT_EQ(joined, built.fullName);
  // The components as typed differ from them in the case of letters only.
  EXPECT_EQ(built.typedComponents.size(), built.components.size());
  for (std::size_t i = 0; i < built.typedComponents.size(); ++i) {
    EXPECT_EQ(asciiCapitals(built.typedComponents[i]), built.components[i]);
  }
  return built.fullName;
}

struct Case {
  std::string reply;  // ".zzm" is appended, as the writer does
  std::string expected;
  std::string_view currentDirectory = "\\";
};

// n nested directories of eight characters: "dddddddd\" n times.
std::string nested(int n) {
  std::string path;
  for (int i = 0; i < n; ++i) path += "dddddddd\\";
  return path;
}

std::string builtNested(int n) {
  std::string path = "C:";
  for (int i = 0; i < n; ++i) path += "\\DDDDDDDD";
  return path;
}

TEST(NameCheckTest, RepliesGiveTheirOutcomes) {
  const Case kCases[] = {
      // Capitals; the last component's length.
      {"song", "C:\\SONG.ZZM"},
      {"SONG", "C:\\SONG.ZZM"},
      {"sOnG", "C:\\SONG.ZZM"},
      {"12345678", "C:\\12345678.ZZM"},
      {"123456789", "refused 64"},
      {"a", "C:\\A.ZZM"},
      {"", "refused 64"},
      {"my song", "C:\\MY SONG.ZZM"},
      // Dots.
      {"a.b", "refused 64"},
      {"song.", "refused 64"},
      {".song", "refused 64"},
      {"dir.x\\song", "C:\\DIR.X\\SONG.ZZM"},
      {"dir.\\song", "C:\\DIR.\\SONG.ZZM"},
      {"longdirname\\song", "C:\\LONGDIRN.AME\\SONG.ZZM"},
      {"abcdefghijklm\\song", "C:\\ABCDEFGH.IJK\\SONG.ZZM"},
      {"abcdefghi.j\\song", "refused 64"},
      {"dir.abcdef\\song", "C:\\DIR.ABC\\SONG.ZZM"},
      {"a.b.c\\song", "refused 64"},
      {".dir\\song", "refused 64"},
      {"...\\song", "refused 64"},
      // "." and "..".
      {".", "refused 64"},
      {"..", "refused 64"},
      {"dir\\.", "refused 64"},
      {"dir\\..", "refused 64"},
      {".\\song", "C:\\SONG.ZZM"},
      {"dir\\.\\song", "C:\\DIR\\SONG.ZZM"},
      {"dir\\..\\song", "C:\\SONG.ZZM"},
      {"a\\b\\..\\..\\song", "C:\\SONG.ZZM"},
      {"..\\song", "refused 64"},
      {"dir\\..\\..\\song", "refused 64"},
      {"\\..\\song", "refused 64"},
      // Separators.
      {"\\song", "C:\\SONG.ZZM"},
      {"/song", "C:\\SONG.ZZM"},
      {"a/b\\song", "C:\\A\\B\\SONG.ZZM"},
      {"dir\\", "refused 64"},
      {"dir/", "refused 64"},
      {"\\", "refused 64"},
      {"dir\\\\song", "refused 64"},
      {"\\\\song", "refused 64"},
      // Wildcards count in the last component only.
      {"so*g", "refused 64"},
      {"so?g", "refused 64"},
      {"*", "refused 64"},
      {"d*r\\song", "C:\\D*R\\SONG.ZZM"},
      {"d?r\\song", "C:\\D?R\\SONG.ZZM"},
      // Control codes; 32, 127 and the bytes from 128 up pass unchanged.
      {std::string("so\0g", 4), "refused 64"},
      {"so\x01g", "refused 64"},
      {"so\tg", "refused 64"},
      {"so\x1Fg", "refused 64"},
      {"di\x1Fr\\song", "refused 64"},
      {"so\x7Fg", "C:\\SO\x7FG.ZZM"},
      {"caf\x82", "C:\\CAF\x82.ZZM"},
      {"\x80\x9A\xE1\xFF", "C:\\\x80\x9A\xE1\xFF.ZZM"},
      {"\x82t\xE9\\song", "C:\\\x82T\xE9\\SONG.ZZM"},
      // Device words, regardless of case, and names that only look like one.
      {"scrn:", "screen"},
      {"SCRN:", "screen"},
      {"Scrn:whatever", "screen"},
      {"cons:", "console output"},
      {"CONS:", "console output"},
      {"kybd:", "refused 54"},
      {"KYBD:", "refused 54"},
      {"com1:", "refused 64"},
      {"COM2:", "refused 64"},
      {"lpt1:", "refused 64"},
      {"lpt2:", "refused 64"},
      {"LPT3:", "refused 64"},
      {"pipe:", "refused 68"},
      {"Pipe:", "refused 68"},
      {"com3:", "refused 64"},
      {"abcd:", "refused 64"},
      {"scrn", "C:\\SCRN.ZZM"},
      {"scr:", "refused 64"},
      {"nul", "C:\\NUL.ZZM"},
      // Drives: C: is the current one; another needs no current directory
      // when the path starts at its top.
      {"c:song", "C:\\SONG.ZZM"},
      {"C:song", "C:\\SONG.ZZM"},
      {"c:\\song", "C:\\SONG.ZZM"},
      {"c:/dir/song", "C:\\DIR\\SONG.ZZM"},
      {"c:", "refused 64"},
      {"c:\\", "refused 64"},
      {"d:song", "refused 68"},
      {"D:song", "refused 68"},
      {"d:", "refused 68"},
      {"d:bad|", "refused 68"},
      {"d:\\song", "D:\\SONG.ZZM"},
      {"1:song", "refused 68"},
      {"so:ng", "refused 64"},
      // Length: 129 characters pass, 130 do not; dropped characters do not
      // count.
      {nested(13) + "songx", builtNested(13) + "\\SONGX.ZZM"},
      {nested(13) + "songxy", "refused 64"},
      {nested(14) + "s", "refused 64"},
      {nested(13) + "..\\" + nested(1) + "songx", builtNested(13) + "\\SONGX.ZZM"},
      {[] {
         std::string path;
         for (int i = 0; i < 9; ++i) path += "abcdefghijklmnop\\";
         return path + "song";
       }(),
       [] {
         std::string path = "C:";
         for (int i = 0; i < 9; ++i) path += "\\ABCDEFGH.IJK";
         return path + "\\SONG.ZZM";
       }()},
      // A current directory below the top.
      {"song", "C:\\GAMES\\SONG.ZZM", "\\GAMES"},
      {"song", "C:\\GAMES\\SONG.ZZM", "\\GAMES\\"},
      {"zzt\\song", "C:\\GAMES\\ZZT\\SONG.ZZM", "\\GAMES"},
      {"..\\song", "C:\\SONG.ZZM", "\\GAMES"},
      {"..\\..\\song", "refused 64", "\\GAMES"},
      {"\\song", "C:\\SONG.ZZM", "\\GAMES"},
      {"c:song", "C:\\GAMES\\SONG.ZZM", "\\GAMES"},
      // The current directory counts towards the length.
      {nested(12) + "songxyzw", "C:\\GAMES" + builtNested(12).substr(2) + "\\SONGXYZW.ZZM",
       "\\GAMES"},
      {nested(12) + "songxyzw", "refused 64", "\\GAMES1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("reply \"" + printable(c.reply) + "\" in " + std::string(c.currentDirectory));
    EXPECT_EQ(printable(describe(checkName(c.reply + ".zzm", Drive{'C', c.currentDirectory}))),
              printable(c.expected));
  }
}

// The spelling a component was typed in survives the check, cut to 8.3 as
// its capitals are: a directory that cannot be listed is searched by it.
TEST(NameCheckTest, ComponentsKeepTheirLettersAsTyped) {
  const NameCheckResult result = checkName("Games\\x\\..\\longDirName\\Song.zzm", Drive{});
  ASSERT_TRUE(std::holds_alternative<DosName>(result));
  const DosName& built = std::get<DosName>(result);
  EXPECT_EQ(built.fullName, "C:\\GAMES\\LONGDIRN.AME\\SONG.ZZM");
  EXPECT_THAT(built.typedComponents, testing::ElementsAre("Games", "longDirN.ame", "Song.zzm"));
}

TEST(NameCheckTest, EachRefusedCharacterIsRefusedInAnyComponent) {
  for (const char c : std::string_view("\"+,:;<=>[]|")) {
    SCOPED_TRACE(std::string("character ") + c);
    for (const std::string& reply :
         {std::string("so") + c + "ng", std::string("di") + c + "r\\song"}) {
      EXPECT_EQ(describe(checkName(reply + ".zzm", Drive{})), "refused 64") << reply;
    }
  }
}

}  // namespace
}  // namespace quavrix
