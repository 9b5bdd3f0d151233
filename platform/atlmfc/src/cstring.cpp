/*
 * Implements a wide-character string class held in a std::wstring. It converts narrow text using
 * the current ANSI code page. Its substring and search helpers return an empty string or -1 for
 * out-of-range arguments. It also offers in-place case, trim and replace operations, printf-style
 * formatting and conversion to a BSTR. Formatting measures the output with a copy of the argument
 * list and then writes it with the original.
 */
#include "atlmfc/cstring.h"

#include <cwctype>
#include <cstdio>

CString::CString(const char* text)
{
    if (!text || !*text)
        return;
    // The count includes the terminator, so 1 or less means there is nothing to convert; the
    // buffer is sized to hold the terminator and then cut back by one.
    int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (needed <= 1)
        return;
    m_text.resize(static_cast<size_t>(needed));
    MultiByteToWideChar(CP_ACP, 0, text, -1, &m_text[0], needed);
    m_text.resize(static_cast<size_t>(needed - 1));
}

CString CString::Left(int count) const
{
    if (count <= 0)
        return CString();
    return CString(m_text.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const
{
    if (count <= 0)
        return CString();
    // A count of at least the length returns the whole string; the subtraction below is only
    // reached for a count smaller than the size.
    if (count >= GetLength())
        return *this;
    return CString(m_text.substr(m_text.size() - static_cast<size_t>(count)));
}

CString CString::Mid(int first) const
{
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const
{
    if (first < 0)
        first = 0;
    // A negative start is clamped to 0, and substr trims a count that runs past the end, so Mid(2,
    // 100) on "abcd" gives "cd".
    if (count <= 0 || first >= GetLength())
        return CString();
    return CString(m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

int CString::Find(const wchar_t* sub, int start) const
{
    // A start equal to the length is accepted and searches an empty tail, so it finds only an
    // empty pattern.
    if (!sub || start < 0 || start > GetLength())
        return -1;
    size_t at = m_text.find(sub, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::Find(wchar_t ch, int start) const
{
    if (start < 0 || start > GetLength())
        return -1;
    size_t at = m_text.find(ch, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(wchar_t ch) const
{
    size_t at = m_text.rfind(ch);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

CString& CString::MakeLower()
{
    if (!m_text.empty())
        CharLowerBuffW(&m_text[0], static_cast<DWORD>(m_text.size()));
    return *this;
}

CString& CString::MakeUpper()
{
    if (!m_text.empty())
        CharUpperBuffW(&m_text[0], static_cast<DWORD>(m_text.size()));
    return *this;
}

CString& CString::Trim()
{
    size_t first = 0;
    while (first < m_text.size() && iswspace(m_text[first]))
        ++first;
    size_t last = m_text.size();
    while (last > first && iswspace(m_text[last - 1]))
        --last;
    m_text = m_text.substr(first, last - first);
    return *this;
}

int CString::Replace(const wchar_t* from, const wchar_t* to)
{
    if (!from || !*from)
        return 0;
    std::wstring replacement = to ? to : L"";
    std::wstring pattern = from;
    int count = 0;
    size_t at = 0;
    while ((at = m_text.find(pattern, at)) != std::wstring::npos) {
        m_text.replace(at, pattern.size(), replacement);
        // Searching resumes after the inserted text, so replacing "a" with "aa" in "aaa" makes
        // exactly three replacements and gives "aaaaaa" instead of looping.
        at += replacement.size();
        ++count;
    }
    return count;
}

void CString::FormatV(const wchar_t* format, va_list args)
{
    // The run time's own wide formatter: %s takes a wide string, as the Windows API expects.
    va_list measure;
    // Measuring consumes a va_list, so a copy is measured and the original is kept for writing.
    va_copy(measure, args);
    int length = _vscwprintf(format, measure);
    va_end(measure);
    if (length < 0) {
        m_text.clear();
        return;
    }
    std::wstring out(static_cast<size_t>(length) + 1, L'\0');
    _vsnwprintf(&out[0], out.size(), format, args);
    out.resize(static_cast<size_t>(length));
    m_text.swap(out);
}

void CString::Format(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(const wchar_t* format, ...)
{
    CString tail;
    va_list args;
    va_start(args, format);
    tail.FormatV(format, args);
    va_end(args);
    m_text += tail.m_text;
}

BSTR CString::AllocSysString() const
{
    return SysAllocStringLen(m_text.data(), static_cast<UINT>(m_text.size()));
}
