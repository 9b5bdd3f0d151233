// meshvane-host: the host simulator as a program. It starts like the CAD host (COM, its type
// library, the add-ins listed in the registry), opens a model file, runs a Save As or one of
// the add-ins' commands while answering their dialogs like a user, and reports the outcome.
//
//   meshvane-host --open <model.json> [--save-as <file.3ds>] [--command Export|Help|About]
//                 [--resolution N] [--y-up|--no-y-up] [--save-path <file.3ds>]
//
// A path beginning with "/" is a Unix path (drive Z:). Exit code 0 when everything succeeded
// and no unexpected dialog or message box appeared, 1 otherwise, 2 for bad arguments.
#include <windows.h>

#include <cwchar>
#include <optional>
#include <string>

#include "atlmfc/comptr.h"
#include "hostsim/host.h"
#include "hostsim/simulator.h"
#include "read3ds.h"
#include "ui_answer.h"

using meshvane_host::PrintLine;

namespace {

// The major revision passed when the host type library next to the executable is registered.
const WORD kHostMajorRevision = 21;

// The parsed command line; an empty string or an unset optional means that option was not given,
// and only --open is required.
struct Options {
    std::wstring open;
    std::wstring saveAs;
    std::wstring command;
    std::optional<int> resolution;
    std::optional<bool> yUp;
    std::wstring savePath;
};

const wchar_t kUsage[] =
    L"usage: meshvane-host --open <model.json> [--save-as <file.3ds>] [--command Export|Help|About]\n"
    L"                     [--resolution N] [--y-up|--no-y-up] [--save-path <file.3ds>]";

std::wstring Hex(HRESULT hr)
{
    wchar_t text[16] = {};
    // Prints eight upper-case hex digits of the raw bits, so E_FAIL prints as 0x80004005.
    swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

std::wstring Utf8ToWide(const std::string& text)
{
    // The explicit length means no terminator is counted; a failed or empty conversion gives an
    // empty string.
    int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(chars > 0 ? chars : 0), L'\0');
    if (chars > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], chars);
    return out;
}

// A Unix path goes to drive Z:; a relative one is made absolute.
std::wstring HostPath(std::wstring path)
{
    // "/home/me/a.json" becomes "Z:/home/me/a.json", then "Z:\home\me\a.json", before being made
    // absolute.
    if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    wchar_t full[MAX_PATH * 2] = {};
    DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    // When GetFullPathNameW fails or needs more room, the converted but unresolved path is
    // returned.
    return length > 0 && length < MAX_PATH * 2 ? std::wstring(full, length) : path;
}

bool ParseArguments(int argc, wchar_t** argv, Options& options, std::wstring& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring name = argv[i];
        // Takes the following argument and advances i past it, or sets error when the option is
        // the last argument.
        auto value = [&](std::wstring& out) {
            if (i + 1 >= argc) {
                error = name + L" needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::wstring text;
        if (name == L"--open") {
            if (!value(text)) return false;
            options.open = HostPath(text);
        } else if (name == L"--save-as") {
            if (!value(text)) return false;
            options.saveAs = HostPath(text);
        } else if (name == L"--save-path") {
            if (!value(text)) return false;
            options.savePath = HostPath(text);
        } else if (name == L"--command") {
            // The command name is compared exactly, so "export" is rejected.
            if (!value(options.command)) return false;
            if (options.command != L"Export" && options.command != L"Help" && options.command != L"About") {
                error = L"--command: expected Export, Help or About, found \"" + options.command + L"\"";
                return false;
            }
        } else if (name == L"--resolution") {
            if (!value(text)) return false;
            wchar_t* end = nullptr;
            long number = wcstol(text.c_str(), &end, 10);
            // wcstol must consume the whole text, so "12x" and "" are rejected, as are values
            // outside 0 to 100.
            if (text.empty() || *end != L'\0' || number < 0 || number > 100) {
                error = L"--resolution: expected a whole number from 0 to 100, found \"" + text + L"\"";
                return false;
            }
            options.resolution = static_cast<int>(number);
        } else if (name == L"--y-up") {
            options.yUp = true;
        } else if (name == L"--no-y-up") {
            options.yUp = false;
        } else {
            error = L"unknown argument \"" + name + L"\"";
            return false;
        }
    }
    // Repeated options are accepted, and the last value wins.
    if (options.open.empty()) {
        error = L"--open <model.json> is required";
        return false;
    }
    return true;
}

std::wstring ExeFolder()
{
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    size_t slash = folder.find_last_of(L"\\/");
    // The folder keeps its trailing separator, so file names can be appended directly; a path with
    // no separator gives an empty folder.
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

std::wstring GuidText(REFGUID guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// When and how big a file was last written; none when it does not exist.
std::optional<std::pair<ULONGLONG, ULONGLONG>> FileStamp(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    // The 64-bit write time and size are compared as a pair, so a change in either counts as a new
    // write.
    return std::make_pair(static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime,
                          static_cast<ULONGLONG>(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
}

// Reports what the export wrote; false when nothing new was written or it cannot be read.
bool ReportWritten(const std::wstring& path, const std::optional<std::pair<ULONGLONG, ULONGLONG>>& before)
{
    const auto after = FileStamp(path);
    // A missing file, or one whose time and size match the stamp taken before the run, counts as
    // not written; with no earlier stamp, any existing file counts.
    if (!after || (before && *before == *after)) {
        PrintLine(L"error: " + path + L" was not written");
        return false;
    }
    meshvane_host::Summary3ds summary;
    std::wstring error;
    if (!meshvane_host::Read3dsSummary(path, summary, error)) {
        PrintLine(L"error: " + path + L": " + error);
        return false;
    }
    // The size printed comes from the stamp taken after the run.
    PrintLine(L"saved: " + path + L" (" + std::to_wstring(after->second) + L" bytes): " +
              std::to_wstring(summary.objects) + L" objects, " + std::to_wstring(summary.points) + L" points, " +
              std::to_wstring(summary.faces) + L" faces");
    return true;
}

// Milliseconds from a QueryPerformanceCounter reading to now, with one decimal.
std::wstring MillisecondsSince(const LARGE_INTEGER& start)
{
    LARGE_INTEGER now{}, frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    wchar_t text[32] = {};
    // The counter difference, divided by ticks per second and multiplied by 1000: 25000 ticks at
    // 10 MHz print as 2.5.
    swprintf(text, 32, L"%.1f", static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart);
    return text;
}

// COM for the host's thread, undone when it goes.
class ComApartment {
public:
    ComApartment() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment()
    {
        // Uninitialises only after a successful call, S_FALSE included, so the calls stay
        // balanced.
        if (SUCCEEDED(m_result)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    HRESULT Result() const { return m_result; }

private:
    HRESULT m_result;
};

int Run(const Options& options)
{
    // Declared first, so COM is uninitialised after every COM object in Run has been released.
    ComApartment com;
    if (FAILED(com.Result())) {
        PrintLine(L"error: CoInitializeEx failed: " + Hex(com.Result()));
        return 1;
    }
    bool failed = false;

    // The type library is expected next to the executable; a failed registration ends the run
    // before the application is created.
    const std::wstring tlb = ExeFolder() + L"hostapi.tlb";
    HRESULT hr = hostsim::RegisterHostTypeLibrary(tlb.c_str(), kHostMajorRevision);
    if (FAILED(hr)) {
        PrintLine(L"error: cannot register the host type library " + tlb + L": " + Hex(hr));
        return 1;
    }

    CComPtr<IHostApp> app;
    hr = hostsim::CreateHostApp(&app);
    if (FAILED(hr)) {
        PrintLine(L"error: cannot create the host application: " + Hex(hr));
        return 1;
    }

    meshvane_host::UiAnswers answers;
    answers.resolution = options.resolution;
    answers.yUp = options.yUp;
    answers.savePath = options.savePath;
    // For About, the answerer is given the prefix "About " of the box it should expect.
    if (options.command == L"About") answers.expectedBoxPrefix = L"About ";
    meshvane_host::UiAnswerer answerer(answers);
    if (!answerer.Installed()) {
        PrintLine(L"error: cannot watch the add-ins' dialogs");
        return 1;
    }

    hr = hostsim::LoadAddins(app);
    // Every add-in is listed with its outcome before the overall result is checked, so partial
    // failures still show.
    for (const auto& addin : hostsim::Addins(app)) {
        std::wstring line = L"add-in: " + (addin.title.empty() ? addin.key : addin.title) + L" " + GuidText(addin.clsid);
        if (FAILED(addin.created))
            line += L": cannot be created: " + Hex(addin.created);
        else if (FAILED(addin.connectResult) || addin.connected == VARIANT_FALSE)
            line += L": did not connect: " + Hex(addin.connectResult);
        else
            line += L": connected (cookie " + std::to_wstring(addin.cookie) + L")";
        PrintLine(line);
    }
    // S_FALSE is reported as no registered add-in; setting failed skips the Save As and command
    // steps below, but the model is still opened and cleanup still runs.
    if (hr == S_FALSE) {
        PrintLine(L"error: no add-in is registered under HKLM\\SOFTWARE\\SolidWorks\\AddIns");
        failed = true;
    } else if (FAILED(hr)) {
        PrintLine(L"error: loading the add-ins failed: " + Hex(hr));
        failed = true;
    }

    std::shared_ptr<hostsim::Model> model;
    try {
        // A ModelError is reported and leaves model empty; other exceptions are not caught here.
        model = hostsim::LoadModelFile(options.open);
    } catch (const hostsim::ModelError& error) {
        PrintLine(L"error: " + Utf8ToWide(error.what()));
        failed = true;
    }
    if (model) {
        hr = hostsim::OpenDocument(app, model, nullptr);
        if (FAILED(hr)) {
            PrintLine(L"error: cannot open " + options.open + L": " + Hex(hr));
            failed = true;
            // Resetting model skips every later step that needs the document.
            model.reset();
        } else {
            const wchar_t* kinds[] = {L"part", L"assembly", L"drawing"};
            // kind indexes part, assembly and drawing, in that order.
            PrintLine(L"opened: " + options.open + L" (" + kinds[static_cast<int>(model->kind)] +
                      (model->title ? L" \"" + *model->title + L"\"" : std::wstring()) + L")");
        }
    }

    if (model && !failed && !options.saveAs.empty()) {
        // Stamped before the export, so ReportWritten can tell a fresh file from an existing one.
        const auto before = FileStamp(options.saveAs);
        PrintLine(L"save as: " + options.saveAs);
        LARGE_INTEGER started{};
        QueryPerformanceCounter(&started);
        hr = hostsim::RunSaveAs(app, options.saveAs.c_str());
        PrintLine(L"save as took: " + MillisecondsSince(started) + L" ms");
        if (hr == HRESULT_FROM_WIN32(ERROR_NOT_FOUND)) {
            // ERROR_NOT_FOUND from RunSaveAs is reported as no add-in offering that file type.
            PrintLine(L"error: no add-in offers Save As in the file type of " + options.saveAs + L" for this document");
            failed = true;
        } else if (FAILED(hr)) {
            PrintLine(L"error: Save As failed: " + Hex(hr));
            failed = true;
        } else if (answerer.Unexpected() == 0 && !ReportWritten(options.saveAs, before)) {
            failed = true;
        }
    }
    if (model && !failed && !options.command.empty()) {
        long target = 0;
        // The first activated group listing the command supplies the cookie; 0 means no group
        // offers it.
        for (const auto& group : hostsim::CommandGroups(app))
            for (const auto& item : group.items)
                if (!target && group.activated && item.name == options.command) target = group.cookie;
        // Without --save-path there is nothing to stamp or check.
        const auto before = options.savePath.empty() ? std::nullopt : FileStamp(options.savePath);
        PrintLine(L"command: " + options.command);
        // Without a target, RunCommand is not called and hr is ERROR_NOT_FOUND; the !target branch
        // reports it.
        hr = target ? hostsim::RunCommand(app, target, options.command.c_str()) : HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        if (!target) {
            PrintLine(L"error: no add-in offers the command " + options.command);
            failed = true;
        } else if (FAILED(hr)) {
            PrintLine(L"error: the command " + options.command + L" failed: " + Hex(hr));
            failed = true;
        } else if (options.command == L"Export" && !options.savePath.empty() && answerer.Unexpected() == 0 &&
                   !ReportWritten(options.savePath, before)) {
            failed = true;
        }
    }

    // Add-ins are unloaded before documents are closed; each one with a nonzero disconnect result
    // is reported as unloaded.
    hostsim::UnloadAddins(app);
    for (const auto& addin : hostsim::Addins(app))
        if (addin.disconnectResult) PrintLine(L"add-in: " + (addin.title.empty() ? addin.key : addin.title) + L": unloaded");
    hostsim::CloseAllDocuments(app);
    // Releasing the application here drops it before the unexpected-box count is read and before
    // COM is uninitialised.
    app.Release();

    // Any unexpected message box fails the run, even when every step succeeded.
    if (answerer.Unexpected() > 0) {
        PrintLine(std::to_wstring(answerer.Unexpected()) + L" message box(es) appeared");
        failed = true;
    }
    return failed ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    std::wstring error;
    // Bad arguments print the reason and the usage, then exit with 2 without starting COM.
    if (!ParseArguments(argc, argv, options, error)) {
        PrintLine(L"meshvane-host: " + error);
        PrintLine(kUsage);
        return 2;
    }
    return Run(options);
}
