/*
 * Exercises the CString, CComBSTR and CStringArray helpers: formatting with wide arguments and
 * long results, slicing and searching at and past the ends, narrow-to-wide construction, BSTR
 * ownership and array indexing.
 */
#include <gtest/gtest.h>

#include "atlmfc/comptr.h"
#include "atlmfc/cstring.h"

TEST(CString, FormatTakesWideStringsForPercentS)
{
    CString s;
    s.Format(L"%s-%s %d.%d", L"Lid.old", L"Shell", 1, 0);
    EXPECT_EQ(s, L"Lid.old-Shell 1.0");
}

TEST(CString, FormatLongTextIsNotCut)
{
    // 5000 copies of 'x'; the two brackets bring the formatted length to 5002.
    CString big(L'x', 5000);
    CString s;
    s.Format(L"[%s]", big.GetString());
    EXPECT_EQ(s.GetLength(), 5002);
}

TEST(CString, SlicingAndSearchStayInBounds)
{
    CString s(L"D:\\Out.3ds\\Bracket.3DS");
    // Indices are zero-based: "D:\" fills 0 to 2 and "Out" 3 to 5, so the first ".3ds" starts at
    // 6.
    EXPECT_EQ(s.Find(L".3ds"), 6);
    EXPECT_EQ(s.Find(L"zz"), -1);
    EXPECT_EQ(s.Left(10), L"D:\\Out.3ds");
    // Counts and starts out of range give an empty result instead of failing.
    EXPECT_EQ(s.Left(-1), L"");
    EXPECT_EQ(s.Mid(100), L"");
    EXPECT_EQ(s.Right(3), L"3DS");
    EXPECT_EQ(s.ReverseFind(L'.'), 18);
    CString lower(s);
    lower.MakeLower();
    EXPECT_EQ(lower, L"d:\\out.3ds\\bracket.3ds");
    EXPECT_EQ(s, L"D:\\Out.3ds\\Bracket.3DS");
}

TEST(CString, NarrowTextIsConverted)
{
    EXPECT_EQ(CString("21.0.0"), L"21.0.0");
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
}

TEST(CComBSTR, OwnsAndCopiesItsText)
{
    CComBSTR a(L"Meshvane");
    CComBSTR b(a);
    EXPECT_NE(a.m_str, b.m_str);
    EXPECT_EQ(b.Length(), 8u);
    EXPECT_EQ(b.ToString(), L"Meshvane");
    CString s(L"x");
    // AllocSysString hands back a BSTR the caller owns, hence the SysFreeString below.
    BSTR raw = s.AllocSysString();
    EXPECT_EQ(SysStringLen(raw), 1u);
    SysFreeString(raw);
}

TEST(CStringArray, AddAndRemoveAll)
{
    CStringArray names;
    EXPECT_EQ(names.Add(L"a"), 0);
    EXPECT_EQ(names.Add(L"b"), 1);
    EXPECT_EQ(names[1], L"b");
    names.RemoveAll();
    EXPECT_EQ(names.GetSize(), 0);
}
