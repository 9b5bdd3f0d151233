// Wide-character string and string array of the class library.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <cstdarg>
#include <string>
#include <vector>

// Wraps one std::wstring; every constructor and operator that takes a wchar_t pointer treats null
// as the empty string.
class CString
{
public:
    CString() = default;
    CString(const wchar_t* text) : m_text(text ? text : L"") {}
    // Null text or a length of zero or less gives an empty string; otherwise exactly length
    // characters are read, and they must all be readable.
    CString(const wchar_t* text, int length) : m_text(text ? text : L"", text && length > 0 ? length : 0) {}
    // A repeat count of zero or less gives an empty string.
    CString(wchar_t ch, int repeat = 1) : m_text(repeat > 0 ? repeat : 0, ch) {}
    // Narrow text is taken in the thread's ANSI code page.
    CString(const char* text);
    explicit CString(const std::wstring& text) : m_text(text) {}

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const wchar_t* GetString() const { return m_text.c_str(); }
    // The pointer stays valid only until the string is next changed or destroyed.
    operator const wchar_t*() const { return m_text.c_str(); }
    const std::wstring& str() const { return m_text; }

    // at() checks the range: an index past the end throws std::out_of_range, and a negative index
    // turns into a huge size_t and throws as well.
    wchar_t GetAt(int index) const { return m_text.at(static_cast<size_t>(index)); }
    wchar_t operator[](int index) const { return GetAt(index); }
    void SetAt(int index, wchar_t ch) { m_text.at(static_cast<size_t>(index)) = ch; }

    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    // -1 when not found.
    int Find(const wchar_t* sub, int start = 0) const;
    int Find(wchar_t ch, int start = 0) const;
    int ReverseFind(wchar_t ch) const;

    CString& MakeLower();
    CString& MakeUpper();
    CString& Trim();
    int Replace(const wchar_t* from, const wchar_t* to);
    // Null other compares as empty; the sign follows _wcsicmp, e.g. "abc" against "ABD" is
    // negative.
    int CompareNoCase(const wchar_t* other) const { return _wcsicmp(m_text.c_str(), other ? other : L""); }

    // printf-style formatting with the platform's wide conventions (%s is a wide string).
    void Format(const wchar_t* format, ...);
    void FormatV(const wchar_t* format, va_list args);
    void AppendFormat(const wchar_t* format, ...);

    // A new BSTR that the caller frees.
    BSTR AllocSysString() const;

    CString& operator+=(const CString& other) { m_text += other.m_text; return *this; }
    CString& operator+=(const wchar_t* other) { if (other) m_text += other; return *this; }
    CString& operator+=(wchar_t ch) { m_text += ch; return *this; }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_text + b.m_text); }
    friend CString operator+(const CString& a, const wchar_t* b) { return CString(a.m_text + (b ? b : L"")); }
    friend CString operator+(const wchar_t* a, const CString& b) { return CString((a ? a : L"") + b.m_text); }
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    // A null pointer equals an empty CString, so CString() == nullptr is true.
    friend bool operator==(const CString& a, const wchar_t* b) { return a.m_text == (b ? b : L""); }
    friend bool operator==(const wchar_t* a, const CString& b) { return b == a; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const wchar_t* b) { return !(a == b); }
    // Ordinal, case-sensitive order by wchar_t values, enough to use CString as an ordered map
    // key.
    friend bool operator<(const CString& a, const CString& b) { return a.m_text < b.m_text; }

private:
    std::wstring m_text;
};

// Growable array of strings.
class CStringArray
{
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_items.empty(); }
    // Returns the new item's index, e.g. 0 for the first Add.
    int Add(const CString& text) { m_items.push_back(text); return GetSize() - 1; }
    const CString& GetAt(int index) const { return m_items.at(static_cast<size_t>(index)); }
    // The reference lasts only until the array next grows or shrinks.
    CString& ElementAt(int index) { return m_items.at(static_cast<size_t>(index)); }
    const CString& operator[](int index) const { return GetAt(index); }
    CString& operator[](int index) { return ElementAt(index); }
    void SetAt(int index, const CString& text) { ElementAt(index) = text; }
    // index must lie in 0..GetSize()-1.
    void RemoveAt(int index) { m_items.erase(m_items.begin() + index); }
    // Also gives back the vector's capacity.
    void RemoveAll() { m_items.clear(); m_items.shrink_to_fit(); }

private:
    std::vector<CString> m_items;
};
