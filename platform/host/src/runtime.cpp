// Object and reference accounting, the call log and failure injection.
#include "runtime.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace hostsim {
namespace detail {

std::atomic<long> g_liveReferences{0};
std::atomic<long> g_liveObjects{0};

namespace {

struct FailureState {
    Failure failure;
    int skipLeft = 0;
    int timesLeft = -1;
};

// The call log, kept compactly: the entries' text back to back in a few large blocks (64 kB
// first, each next one twice as large up to 4 MB; an entry longer than that gets a block of its
// own) and where each entry lies. A heap block per entry made long runs slow under Wine:
// hundreds of thousands of live entries among the freed scraps of formatting them, and every
// allocation walking a free list that grew with the log. Measured with bench/bridge/run_solid.sh
// (BuildSolidFromMesh of a torus, Wine 8.0): 10k, 20k, 40k, 100k triangles took 0.33, 1.2, 11
// and 264 s with an entry per block (93% of the time at 40k in the heap's free-list search);
// kept this way, 100k take 0.43 s and 1M 3.9 s. Wine's heap takes the blocks of 1 MB and more
// straight from virtual memory, outside its free lists.
class LogText {
public:
    size_t Size() const { return m_entries.size(); }
    std::string_view Entry(size_t index) const { return {m_entries[index].text, m_entries[index].length}; }

    // Adds "operation(arguments)".
    void Add(const char* operation, const std::string& arguments)
    {
        const size_t nameLength = std::strlen(operation);
        const size_t length = nameLength + arguments.size() + 2;
        char* out = Room(length);
        std::memcpy(out, operation, nameLength);
        out[nameLength] = '(';
        std::memcpy(out + nameLength + 1, arguments.data(), arguments.size());
        out[length - 1] = ')';
        m_entries.push_back({out, length});
    }

    // Forgets every entry and gives the blocks back.
    void Clear()
    {
        m_entries.clear();
        m_blocks.clear();
        m_used = m_capacity = 0;
    }

private:
    static constexpr size_t kFirstBlock = size_t(64) << 10;
    static constexpr size_t kLargestBlock = size_t(4) << 20;

    struct Span {
        const char* text;
        size_t length;
    };

    // Room for `length` more characters, in a new block when the last one is full.
    char* Room(size_t length)
    {
        if (m_blocks.empty() || m_capacity - m_used < length) {
            const size_t next = m_blocks.empty() ? kFirstBlock : std::min(2 * m_capacity, kLargestBlock);
            const size_t capacity = std::max(next, length);
            std::unique_ptr<char[]> block(new char[capacity]);
            m_blocks.push_back(std::move(block));
            m_capacity = capacity;
            m_used = 0;
        }
        char* out = m_blocks.back().get() + m_used;
        m_used += length;
        return out;
    }

    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_used = 0;      // characters taken in the last block
    size_t m_capacity = 0;  // size of the last block
    std::vector<Span> m_entries;
};

struct Registry {
    std::mutex lock;
    LogText log;
    // What CallLog() hands out: the log's entries as strings, made when it is asked for and
    // then only for the entries added since.
    std::vector<std::string> logView;
    std::map<std::string, FailureState> failures;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

}  // namespace

std::string ToUtf8(const wchar_t* text, size_t length)
{
    if (!text || length == 0) return {};
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), bytes, nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(const std::string& text)
{
    if (text.empty()) return {};
    int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(chars > 0 ? chars : 0), L'\0');
    if (chars > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), chars);
    return out;
}

void Append(std::string& out, long long value) { out += std::to_string(value); }
void Append(std::string& out, unsigned long long value) { out += std::to_string(value); }

void Append(std::string& out, double value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void Append(std::string& out, TextArg value)
{
    if (!value.text) {
        out += "NULL";
        return;
    }
    out += '"';
    for (char c : ToUtf8(value.text, wcslen(value.text))) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

void Append(std::string& out, const IUnknown* object) { out += object ? "<object>" : "NULL"; }

void Append(std::string& out, const GUID& guid)
{
    wchar_t text[40] = {};
    int length = StringFromGUID2(guid, text, 40);
    out += ToUtf8(text, length > 0 ? static_cast<size_t>(length - 1) : 0);
}

std::optional<HRESULT> Record(const char* operation, std::string arguments)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.log.Add(operation, arguments);

    auto found = registry.failures.find(operation);
    if (found == registry.failures.end()) return std::nullopt;
    FailureState& state = found->second;
    if (state.skipLeft > 0) {
        --state.skipLeft;
        return std::nullopt;
    }
    if (state.timesLeft == 0) return std::nullopt;
    if (state.timesLeft > 0) --state.timesLeft;
    return state.failure.result;
}

}  // namespace detail

long LiveReferences() { return detail::g_liveReferences.load(); }
long LiveObjects() { return detail::g_liveObjects.load(); }

void InjectFailure(const std::string& operation, Failure failure)
{
    auto& registry = detail::TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    detail::FailureState state;
    state.failure = failure;
    state.skipLeft = failure.skip;
    state.timesLeft = failure.times;
    registry.failures[operation] = state;
}

void ClearFailures()
{
    auto& registry = detail::TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.failures.clear();
}

const std::vector<std::string>& CallLog()
{
    auto& registry = detail::TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto& view = registry.logView;
    for (size_t i = view.size(); i < registry.log.Size(); ++i) view.emplace_back(registry.log.Entry(i));
    return view;
}

void ClearCallLog()
{
    auto& registry = detail::TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.log.Clear();
    registry.logView.clear();
}

}  // namespace hostsim
