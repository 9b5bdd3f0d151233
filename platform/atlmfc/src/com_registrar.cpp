// The registrar: reads a registry script completely, then writes it to or removes it from
// the registry.
#include "atlmfc/atlreg.h"

#include <cwctype>
#include <memory>
#include <string>

#include "atlmfc/handles.h"

namespace {

// Kinds of token. End is appended once, after the last real token.
enum class TokenKind { Word, Quoted, Open, Close, Equals, End };

struct Token
{
    TokenKind kind = TokenKind::End;
    std::wstring text;
    int line = 0;
};

struct ScriptValue
{
    std::wstring name;  // empty for a key's default value
    // REG_SZ uses text and REG_DWORD uses number; the other field is ignored when writing.
    DWORD type = REG_SZ;
    std::wstring text;
    DWORD number = 0;
};

enum class KeyMark { None, NoRemove, ForceRemove };

struct ScriptKey
{
    std::wstring name;
    // A None key is created on register and removed on unregister only when it is left without
    // subkeys.
    KeyMark mark = KeyMark::None;
    // Set when the key line had '= type data'; defaultValue is meaningful only then.
    bool hasDefault = false;
    ScriptValue defaultValue;
    std::vector<ScriptValue> values;
    // Nested keys, kept in script order; the writers process them in that order.
    std::vector<ScriptKey> children;
};

struct ScriptRoot
{
    HKEY root = nullptr;
    std::vector<ScriptKey> keys;
};

// Thrown by the reader with the message for GetErrorText.
struct ScriptError
{
    std::wstring message;
};

[[noreturn]] void Fail(int line, const std::wstring& what)
{
    throw ScriptError{L"line " + std::to_wstring(line) + L": " + what};
}

bool SameNoCase(const std::wstring& a, const wchar_t* b)
{
    return _wcsicmp(a.c_str(), b) == 0;
}

class Reader
{
public:
    // Both references are kept, so the text and the replacement list must outlive the reader. The
    // whole text is tokenized here, so an unterminated quote throws from the constructor.
    Reader(const std::wstring& text, const std::vector<std::pair<CString, CString>>& replacements)
        : m_text(text), m_replacements(replacements)
    {
        Tokenize();
    }

    std::vector<ScriptRoot> ReadScript()
    {
        std::vector<ScriptRoot> roots;
        // Each root is a root key name followed by a braced body; an empty script gives no roots.
        while (Peek().kind != TokenKind::End) {
            const Token& rootToken = Next();
            if (rootToken.kind != TokenKind::Word) Fail(rootToken.line, L"expected a root key name");
            ScriptRoot root;
            root.root = RootKey(rootToken.text);
            if (!root.root) Fail(rootToken.line, L"unknown root key '" + rootToken.text + L"'");
            Expect(TokenKind::Open, L"expected '{' after root key '" + rootToken.text + L"'");
            ReadBody(root.keys, nullptr);
            roots.push_back(std::move(root));
        }
        return roots;
    }

private:
    static HKEY RootKey(const std::wstring& name)
    {
        if (SameNoCase(name, L"HKCR") || SameNoCase(name, L"HKEY_CLASSES_ROOT")) return HKEY_CLASSES_ROOT;
        if (SameNoCase(name, L"HKCU") || SameNoCase(name, L"HKEY_CURRENT_USER")) return HKEY_CURRENT_USER;
        if (SameNoCase(name, L"HKLM") || SameNoCase(name, L"HKEY_LOCAL_MACHINE")) return HKEY_LOCAL_MACHINE;
        if (SameNoCase(name, L"HKU") || SameNoCase(name, L"HKEY_USERS")) return HKEY_USERS;
        return nullptr;
    }

    // Keys (and, inside a key, values) up to and including the closing brace.
    void ReadBody(std::vector<ScriptKey>& keys, std::vector<ScriptValue>* values)
    {
        // Returns on the matching '}'. Nesting follows the recursion, with each body call
        // consuming its own closing brace.
        for (;;) {
            const Token& t = Next();
            if (t.kind == TokenKind::Close) return;
            if (t.kind == TokenKind::End) Fail(t.line, L"missing '}' at the end of the script");
            if (t.kind == TokenKind::Word && SameNoCase(t.text, L"val")) {
                // values is null only for the body of a root key.
                if (!values) Fail(t.line, L"a value cannot stand directly under a root key");
                ScriptValue value;
                value.name = Name(Next(), L"expected a value name after 'val'");
                Expect(TokenKind::Equals, L"expected '=' after value name '" + value.name + L"'");
                ReadData(value);
                values->push_back(std::move(value));
                continue;
            }
            ScriptKey key;
            // Pointers and references to tokens stay valid because m_tokens does not change after
            // tokenizing.
            const Token* nameToken = &t;
            if (t.kind == TokenKind::Word && SameNoCase(t.text, L"NoRemove")) {
                key.mark = KeyMark::NoRemove;
                nameToken = &Next();
            } else if (t.kind == TokenKind::Word && SameNoCase(t.text, L"ForceRemove")) {
                key.mark = KeyMark::ForceRemove;
                nameToken = &Next();
            } else if (t.kind == TokenKind::Word && SameNoCase(t.text, L"Delete")) {
                Fail(t.line, L"'Delete' is not supported");
            }
            key.name = Name(*nameToken, L"expected a key name");
            // A key may have a default value, a body, both or neither, as in Foo = s 'bar' { ...
            // }.
            if (Peek().kind == TokenKind::Equals) {
                Next();
                key.hasDefault = true;
                ReadData(key.defaultValue);
            }
            if (Peek().kind == TokenKind::Open) {
                Next();
                ReadBody(key.children, &key.values);
            }
            keys.push_back(std::move(key));
        }
    }

    // "s 'text'" or "d number" after an '='.
    void ReadData(ScriptValue& value)
    {
        // The type word matches case-insensitively. Replacements apply to the data before a 'd'
        // value is parsed, so a replacement can expand to a number.
        const Token& type = Next();
        if (type.kind != TokenKind::Word) Fail(type.line, L"expected a value type (s or d)");
        const Token& data = Next();
        if (data.kind != TokenKind::Word && data.kind != TokenKind::Quoted)
            Fail(data.line, L"expected the data of the value");
        if (SameNoCase(type.text, L"s")) {
            value.type = REG_SZ;
            value.text = Replace(data);
        } else if (SameNoCase(type.text, L"d")) {
            value.type = REG_DWORD;
            value.number = Number(data.line, Replace(data));
        } else {
            Fail(type.line, L"unsupported value type '" + type.text + L"'");
        }
    }

    static DWORD Number(int line, const std::wstring& text)
    {
        size_t i = 0;
        int base = 10;
        // The 0x prefix needs at least one digit after it. "0x" alone has size 2, takes the
        // decimal path and fails on 'x'.
        if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
            base = 16;
            i = 2;
        }
        if (i >= text.size()) Fail(line, L"'" + text + L"' is not a number");
        unsigned long long n = 0;
        for (; i < text.size(); ++i) {
            wchar_t c = text[i];
            int digit = -1;
            if (c >= L'0' && c <= L'9') digit = c - L'0';
            else if (base == 16 && c >= L'a' && c <= L'f') digit = c - L'a' + 10;
            else if (base == 16 && c >= L'A' && c <= L'F') digit = c - L'A' + 10;
            if (digit < 0) Fail(line, L"'" + text + L"' is not a number");
            // The check after each digit keeps n within 64 bits. "4294967295" is accepted,
            // "4294967296" fails and "0x1F" gives 31. A sign is not a digit, so negative numbers
            // fail.
            n = n * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
            if (n > 0xFFFFFFFFull) Fail(line, L"number '" + text + L"' does not fit in 32 bits");
        }
        return static_cast<DWORD>(n);
    }

    std::wstring Name(const Token& t, const std::wstring& what)
    {
        if (t.kind != TokenKind::Word && t.kind != TokenKind::Quoted) Fail(t.line, what);
        return Replace(t);
    }

    // The token's text with %NAME% replaced and %% made %.
    std::wstring Replace(const Token& t) const
    {
        std::wstring out;
        const std::wstring& s = t.text;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] != L'%') {
                out += s[i];
                continue;
            }
            // With MODULE set, "%MODULE%\x" gives the path followed by "\x", and "100%%" gives
            // "100%". A lone '%' with no closing one fails.
            size_t close = s.find(L'%', i + 1);
            if (close == std::wstring::npos) Fail(t.line, L"unterminated replacement in '" + s + L"'");
            if (close == i + 1) {
                out += L'%';
            } else {
                std::wstring key = s.substr(i + 1, close - i - 1);
                const CString* item = nullptr;
                // Names compare case-insensitively. AddReplacement keeps them unique, so at most
                // one matches.
                for (const auto& r : m_replacements)
                    if (r.first.CompareNoCase(key.c_str()) == 0) item = &r.second;
                if (!item) Fail(t.line, L"unknown replacement %" + key + L"%");
                out += item->GetString();
            }
            i = close;
        }
        return out;
    }

    const Token& Next()
    {
        const Token& t = m_tokens[m_pos];
        // The position never moves past the End token, so reading beyond the script keeps
        // returning End and ReadBody reports the missing brace.
        if (m_pos + 1 < m_tokens.size()) ++m_pos;
        return t;
    }
    const Token& Peek() const { return m_tokens[m_pos]; }
    void Expect(TokenKind kind, const std::wstring& what)
    {
        const Token& t = Next();
        if (t.kind != kind) Fail(t.line, what);
    }

    void Tokenize()
    {
        int line = 1;
        size_t i = 0;
        const size_t n = m_text.size();
        while (i < n) {
            wchar_t c = m_text[i];
            if (c == L'\n') {
                ++line;
                ++i;
                continue;
            }
            // NUL characters count as whitespace, so NUL padding produces no tokens.
            if (std::iswspace(c) || c == 0) {
                ++i;
                continue;
            }
            Token t;
            t.line = line;
            if (c == L'\'') {
                t.kind = TokenKind::Quoted;
                ++i;
                for (;;) {
                    if (i >= n) Fail(t.line, L"unterminated quoted text");
                    if (m_text[i] == L'\'') {
                        // Two quotes inside quoted text stand for one, so 'it''s' reads as it's.
                        // Newlines inside quotes still advance the line count.
                        if (i + 1 < n && m_text[i + 1] == L'\'') {
                            t.text += L'\'';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (m_text[i] == L'\n') ++line;
                    t.text += m_text[i++];
                }
            } else {
                while (i < n && !std::iswspace(m_text[i]) && m_text[i] != 0) t.text += m_text[i++];
                // Tokens split only at whitespace, so braces and '=' must stand apart. "Foo{" is
                // one word, and its '{' does not open a body.
                if (t.text == L"{") t.kind = TokenKind::Open;
                else if (t.text == L"}") t.kind = TokenKind::Close;
                else if (t.text == L"=") t.kind = TokenKind::Equals;
                else t.kind = TokenKind::Word;
            }
            m_tokens.push_back(std::move(t));
        }
        // The End token carries the last line, so a missing brace is reported there.
        Token end;
        end.line = line;
        m_tokens.push_back(end);
    }

    const std::wstring& m_text;
    const std::vector<std::pair<CString, CString>>& m_replacements;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
};

HRESULT FromWin32(LONG rc)
{
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
}

// Both codes mean the key or value is already absent, which the unregister paths treat as success.
bool IsMissing(LONG rc)
{
    return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND;
}

HRESULT SetValue(HKEY key, const ScriptValue& value)
{
    // An empty name addresses the key's default value.
    const wchar_t* name = value.name.empty() ? nullptr : value.name.c_str();
    LONG rc;
    if (value.type == REG_DWORD) {
        rc = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                            sizeof(value.number));
    } else {
        // The byte count includes the terminating NUL, so "abc" is 8 bytes.
        rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                            static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)));
    }
    return FromWin32(rc);
}

// A key whose name is empty (after replacement, e.g. "%APPID%" with no application id) is
// skipped with everything in its body, in both modes: an empty name would otherwise address
// the parent key itself, and writing or deleting it would overwrite the parent's default
// value or remove the parent with all its contents.

HRESULT RegisterKey(HKEY parent, const ScriptKey& k)
{
    if (k.name.empty()) return S_OK;
    // ForceRemove wipes the key and everything below it before recreating it; an absent key is
    // fine.
    if (k.mark == KeyMark::ForceRemove) {
        LONG rc = RegDeleteTreeW(parent, k.name.c_str());
        if (rc != ERROR_SUCCESS && !IsMissing(rc)) return FromWin32(rc);
    }
    CRegKey key;
    // Create opens an existing key or makes a new one, so registering twice gives the same result.
    HRESULT hr = FromWin32(key.Create(parent, k.name.c_str()));
    if (FAILED(hr)) return hr;
    if (k.hasDefault) {
        hr = SetValue(key, k.defaultValue);
        if (FAILED(hr)) return hr;
    }
    for (const ScriptValue& v : k.values) {
        hr = SetValue(key, v);
        if (FAILED(hr)) return hr;
    }
    // A failure stops the walk at once, and keys and values already written stay.
    for (const ScriptKey& child : k.children) {
        hr = RegisterKey(key, child);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT DeleteValue(HKEY key, const wchar_t* name)
{
    LONG rc = RegDeleteValueW(key, name);
    // An absent value counts as removed; a null name addresses the default value.
    return IsMissing(rc) ? S_OK : FromWin32(rc);
}

// Unregister: a missing key is already gone. ForceRemove keys go with everything below
// them. NoRemove keys stay (their named values are removed, their script children are
// processed). Other keys: their script children are processed and their values removed;
// the key itself is deleted when no subkey is left under it (a subkey someone else added
// keeps it).
HRESULT UnregisterKey(HKEY parent, const ScriptKey& k)
{
    if (k.name.empty()) return S_OK;
    if (k.mark == KeyMark::ForceRemove) {
        LONG rc = RegDeleteTreeW(parent, k.name.c_str());
        return IsMissing(rc) ? S_OK : FromWin32(rc);
    }
    CRegKey key;
    LONG rc = key.Open(parent, k.name.c_str());
    // A key that is already absent is treated as removed, together with all its script children.
    if (IsMissing(rc)) return S_OK;
    HRESULT hr = FromWin32(rc);
    if (FAILED(hr)) return hr;
    // Children go first, so a key emptied by its children can then be deleted itself.
    for (const ScriptKey& child : k.children) {
        hr = UnregisterKey(key, child);
        if (FAILED(hr)) return hr;
    }
    for (const ScriptValue& v : k.values) {
        hr = DeleteValue(key, v.name.c_str());
        if (FAILED(hr)) return hr;
    }
    if (k.mark == KeyMark::NoRemove) return S_OK;
    DWORD subkeys = 0;
    hr = FromWin32(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr));
    if (FAILED(hr)) return hr;
    // While subkeys remain, only the default value the script set is removed and the key stays.
    if (subkeys != 0) return k.hasDefault ? DeleteValue(key, nullptr) : S_OK;
    // The handle is closed before the parent deletes the key.
    key.Close();
    rc = RegDeleteKeyW(parent, k.name.c_str());
    return IsMissing(rc) ? S_OK : FromWin32(rc);
}

}  // namespace

HRESULT CRegObject::AddReplacement(const wchar_t* key, const wchar_t* item)
{
    // An empty item is allowed and makes the replacement expand to nothing. An existing name,
    // compared case-insensitively, gets the new item.
    if (!key || !*key || !item) return E_INVALIDARG;
    for (auto& r : m_replacements) {
        if (r.first.CompareNoCase(key) == 0) {
            r.second = item;
            return S_OK;
        }
    }
    m_replacements.emplace_back(CString(key), CString(item));
    return S_OK;
}

HRESULT CRegObject::Run(const wchar_t* script, bool bRegister)
{
    // Error text is cleared on every run, so it reflects only this script's reading.
    m_error.Empty();
    if (!script) return E_POINTER;
    std::vector<ScriptRoot> roots;
    try {
        std::wstring text(script);
        Reader reader(text, m_replacements);
        // The whole script is read before any key is touched, so a syntax or replacement error
        // leaves the registry unchanged.
        roots = reader.ReadScript();
    } catch (const ScriptError& e) {
        m_error = CString(e.message);
        // A reading error is reported as DISP_E_EXCEPTION, with the message in m_error.
        return DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (const ScriptRoot& root : roots) {
        for (const ScriptKey& key : root.keys) {
            // Roots and keys are processed in script order. The first failure ends the run, and
            // earlier changes are kept.
            HRESULT hr = bRegister ? RegisterKey(root.root, key) : UnregisterKey(root.root, key);
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

HRESULT CRegObject::RunResource(HINSTANCE module, UINT id, const wchar_t* type, bool bRegister)
{
    m_error.Empty();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!found) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    HGLOBAL loaded = LoadResource(module, found);
    DWORD size = SizeofResource(module, found);
    // The pointer refers to the loaded resource data; it is copied only into text below.
    const BYTE* bytes = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    if (!bytes) return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);

    std::wstring text;
    // A UTF-16 little-endian byte-order mark means the rest is read as wide characters, and an odd
    // trailing byte is dropped.
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        text.assign(reinterpret_cast<const wchar_t*>(bytes + 2), (size - 2) / 2);
    } else if (size >= 2 && size % 2 == 0 && bytes[1] == 0 && bytes[0] != 0) {
        // With no mark, the text counts as UTF-16 when its size is even and the first character's
        // high byte is zero. The bytes 48 00 4B 00 read as "HK".
        text.assign(reinterpret_cast<const wchar_t*>(bytes), size / 2);  // UTF-16 without a mark
    } else {
        UINT codePage = CP_ACP;
        // A UTF-8 mark selects UTF-8 and is skipped; otherwise the bytes use the system ANSI code
        // page.
        if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
            codePage = CP_UTF8;
            bytes += 3;
            size -= 3;
        }
        if (size > 0) {
            // The first call measures the converted length, and the second converts into the
            // string sized to it.
            int n = MultiByteToWideChar(codePage, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(size),
                                        nullptr, 0);
            if (n <= 0) return HRESULT_FROM_WIN32(GetLastError());
            text.resize(static_cast<size_t>(n));
            MultiByteToWideChar(codePage, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(size), &text[0], n);
        }
    }
    // The script ends at the first NUL, so trailing NUL padding is not parsed.
    size_t nul = text.find(L'\0');
    if (nul != std::wstring::npos) text.resize(nul);
    return Run(text.c_str(), bRegister);
}
