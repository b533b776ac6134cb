/*
 * Checks the string classes and the free text helpers through direct calls and small case tables.
 * Null and empty are separate states, so most tests look at the text field itself, where
 * EXPECT_STREQ tells a null pointer from "". The edits work in place and can be chained, which is
 * why each table case starts from a fresh string. setExt is judged both by its result and by the
 * text it leaves, since a refusal can still change the text.
 */
#include "base/str.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"

namespace nw {
namespace {

TEST(StrTest, NullAndEmptyAreDifferentStates) {
  EXPECT_TRUE(Str().isNull());
  EXPECT_TRUE(Str(size_t{0}).isNull());
  Str one(size_t{1});
  ASSERT_FALSE(one.isNull());
  EXPECT_STREQ(one.text, "");
  EXPECT_TRUE(Str(static_cast<const char*>(nullptr)).isNull());
  EXPECT_STREQ(Str().c_str(), "");
}

TEST(StrTest, EditingLeavesNullTextNull) {
  Str s;
  // Each edit hands the string on to the next, and none may read through the null or turn it into
  // an empty text.
  s.trimLeft().trimRight().cutLeft(3);
  EXPECT_TRUE(s.isNull());
}

TEST(StrTest, CutLeft) {
  // The text has 10 characters: 4 leaves the blank in front, 5 takes it too, 10 and anything
  // beyond leave an empty text rather than null, and zero or a negative count cuts nothing.
  struct Case {
    int count;
    const char* expected;
  } cases[] = {{4, " 1:2/3"},      {5, "1:2/3"}, {0, "ADDR 1:2/3"},
               {-2, "ADDR 1:2/3"}, {10, ""},     {99, ""}};
  for (const Case& c : cases) {
    Str s("ADDR 1:2/3");
    s.cutLeft(c.count);
    EXPECT_STREQ(s.text, c.expected) << c.count;
  }
}

TEST(StrTest, TrimsExactlyTheFourBlanks) {
  Str left("\t \r\nX ");
  EXPECT_STREQ(left.trimLeft().text, "X ");
  Str right(" X \r\n");
  EXPECT_STREQ(right.trimRight().text, " X");
  Str blanks(" \t\r\n ");
  EXPECT_STREQ(blanks.trimLeft().text, "");
  Str blanks2(" \t\r\n ");
  EXPECT_STREQ(blanks2.trimRight().text, "");
  // Form feed and vertical tab count as space for isspace, but not here: only space, tab, CR and
  // LF are trimmed.
  Str formFeeds("\fX\f");
  EXPECT_STREQ(formFeeds.trimLeft().trimRight().text, "\fX\f");
  Str vertical("\vX\x85");
  EXPECT_STREQ(vertical.trimLeft().trimRight().text, "\vX\x85");
}

TEST(StrTest, AppendAndConcatenate) {
  Str a;
  a += "A";
  EXPECT_STREQ(a.text, "A");
  a += "BC";
  EXPECT_STREQ(a.text, "ABC");
  Str none;
  Str joined = none + "A";
  EXPECT_STREQ(joined.text, "A");
  // The operator builds a new string; its left operand stays null here and keeps "LKP" below.
  EXPECT_TRUE(none.isNull());
  Str left("LKP");
  Str letters = left + "A";
  EXPECT_STREQ(letters.text, "LKPA");
  EXPECT_STREQ(left.text, "LKP");
}

TEST(StrTest, AssignmentCopies) {
  Str a("abc");
  Str b;
  b = a;
  // Each string must own its buffer, otherwise editing or destroying one would reach the other.
  ASSERT_NE(a.text, b.text);
  EXPECT_STREQ(b.text, "abc");
  Str& self = a;
  // Source and target are the same object, so a copy that released the old text before reading it
  // would lose "abc".
  a = self;
  EXPECT_STREQ(a.text, "abc");
  a = static_cast<const char*>(nullptr);
  EXPECT_TRUE(a.isNull());
  Str c(b);
  ASSERT_NE(c.text, b.text);
  EXPECT_STREQ(c.text, "abc");
}

TEST(StrTest, FoldingComparesOnlyAToZWithoutCase) {
  EXPECT_EQ(strFoldCmp("CREATE", "create"), 0);
  EXPECT_EQ(strFoldCmp("cReAtE", "Create"), 0);
  EXPECT_NE(strFoldCmp("creat", "create"), 0);
  EXPECT_NE(strFoldCmp("creates", "create"), 0);
  EXPECT_NE(strFoldCmp("\xC4", "\xE4"), 0);  // letters of other code pages do not fold
  // These two differ by 0x20, just like a letter and its other case, so folding by that bit alone
  // would wrongly make them equal.
  EXPECT_NE(strFoldCmp("[", "{"), 0);
  EXPECT_GT(strFoldCmp("\xFF", "a"), 0);  // unsigned bytes
  EXPECT_EQ(strFoldNCmp("BOSS,1", "boss,", 5), 0);
  EXPECT_NE(strFoldNCmp("Boss ,", "boss,", 5), 0);
  // The shorter text ends inside the five compared bytes: its terminator meets 's', which counts
  // as a difference.
  EXPECT_NE(strFoldNCmp("Bos", "boss,", 5), 0);
  EXPECT_EQ(strFoldNCmp("xyz", "abc", 0), 0);
}

// The rule: the extension is replaced and everything before it is kept as
// given. Only the Windows build writes the separators of a directory as its
// first one; on POSIX a backslash is an ordinary character of a name, so
// /srv/a\b/x stays in the directory a\b.
TEST(DosStrTest, SetExtReplacesOnlyTheExtension) {
  // Only the last dot after the last separator starts an extension: P.V2 and node.d keep theirs,
  // A.B.EXE loses just .EXE, and .PROFILE is all extension. The new one may come with or without
  // its dot.
  struct Case {
    const char* name;
    const char* ext;
    const char* expected;
    const char* onWindows;  // null: the same
  } cases[] = {
      {"C:\\FIDO\\NODEWARD.EXE", "CFG", "C:\\FIDO\\NODEWARD.CFG", nullptr},
      {"C:\\FIDO\\NODEWARD.EXE", ".DAT", "C:\\FIDO\\NODEWARD.DAT", nullptr},
      {"NODEWARD", "DAT", "NODEWARD.DAT", nullptr},
      {"D:\\P.V2\\NODE", "CFG", "D:\\P.V2\\NODE.CFG", nullptr},
      {"A.B.EXE", "CFG", "A.B.CFG", nullptr},
      {".PROFILE", "CFG", ".CFG", nullptr},
      {"/usr/local/bin/nodeward", "cfg", "/usr/local/bin/nodeward.cfg", nullptr},
      {"/srv/node.d/x", "dat", "/srv/node.d/x.dat", nullptr},
      {"C:", "CFG", "C:.CFG", nullptr},
      {"/srv/a\\b/x", "cfg", "/srv/a\\b/x.cfg", "/srv/a/b/x.cfg"},
      {"C:/X\\Y.EXE", "DAT", "C:/X\\Y.DAT", "C:/X/Y.DAT"},
      {"\\\\srv/share\\n.exe", "cfg", "\\\\srv/share\\n.cfg", "\\\\srv\\share\\n.cfg"},
  };
  for (const Case& c : cases) {
    DosStr s(c.name);
    EXPECT_TRUE(s.setExt(c.ext)) << c.name;
    const char* expected = kUnifyDirSeparators && c.onWindows ? c.onWindows : c.expected;
    EXPECT_STREQ(s.text, expected) << c.name << " + " << c.ext;
  }
}

TEST(DosStrTest, SetExtLeavesNullAlone) {
  DosStr none;
  EXPECT_FALSE(none.setExt("CFG"));
  EXPECT_TRUE(none.isNull());
  DosStr name("X.EXE");
  EXPECT_FALSE(name.setExt(nullptr));
  EXPECT_STREQ(name.text, "X.EXE");
}

// A directory or a base name over 255 characters is never cut into another
// name: the whole name is joined and refused.
TEST(DosStrTest, SetExtRefusesComponentsBeyondTheLimits) {
  struct Case {
    size_t dirLength;  // with its closing '/'
    size_t baseLength;
    bool fits;
  } cases[] = {
      {255, 8, true}, {256, 8, false}, {301, 8, false}, {9, 255, true}, {9, 256, false},
  };
  for (const Case& c : cases) {
    // The '/' counts towards dirLength, so 255 means 254 letters and the separator.
    std::string stem = std::string(c.dirLength - 1, 'd') + "/" + std::string(c.baseLength, 'b');
    DosStr s((stem + ".exe").c_str());
    EXPECT_EQ(s.setExt("cfg"), c.fits) << c.dirLength << " " << c.baseLength;
    // Checked for refused names too: false here comes with the joined text, whereas a null
    // extension leaves the name as it was.
    EXPECT_EQ(std::string(s.text), stem + ".cfg");
  }
}

TEST(DupTextTest, CopiesOrGivesNull) {
  EXPECT_EQ(dupText(nullptr), nullptr);
  const char* source = "secret";
  char* copy = dupText(source);
  ASSERT_NE(copy, source);
  EXPECT_STREQ(copy, "secret");
  // The copy belongs to the caller and is released with free, not delete.
  free(copy);
}

}  // namespace
}  // namespace nw
