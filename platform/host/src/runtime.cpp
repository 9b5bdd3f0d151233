// Object and reference accounting, the call log and failure injection.
#include "runtime.h"

#include <charconv>
#include <cwchar>
#include <map>
#include <mutex>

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

struct Registry {
    std::mutex lock;
    std::vector<std::string> log;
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
    std::string line(operation);
    line += '(';
    line += arguments;
    line += ')';
    registry.log.push_back(std::move(line));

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

const std::vector<std::string>& CallLog() { return detail::TheRegistry().log; }

void ClearCallLog()
{
    auto& registry = detail::TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.log.clear();
}

}  // namespace hostsim
