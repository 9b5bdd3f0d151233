// The host simulator: a stand-in for the CAD application that serves model files
// through the host's COM interfaces (hostapi.h).
#pragma once

#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostapi.h"
#include "hostsim/model.h"

namespace hostsim {

// A bad model file. what(): UTF-8 text naming the file and the problem.
class ModelError : public std::runtime_error {
public:
    explicit ModelError(const std::string& message) : std::runtime_error(message) {}
};

// Reads a model file (JSON, see docs/model-format.md). Throws ModelError.
std::shared_ptr<Model> LoadModelFile(const std::wstring& path);
// Parses model JSON; relative file references resolve against baseDir; errors name displayName.
std::shared_ptr<Model> ParseModel(const std::string& json, const std::wstring& baseDir,
                                  const std::wstring& displayName);

// A new host application: no active document, revision text "21.0.0", a hidden main-frame window.
HRESULT CreateHostApp(IHostApp** app);
// Opens a document on the model; it becomes the active one. doc may be NULL.
HRESULT OpenDocument(IHostApp* app, std::shared_ptr<Model> model, IHostModelDoc** doc);
// Closes every document: no active document afterwards.
void CloseAllDocuments(IHostApp* app);
// text NULL: the host gives no revision text.
void SetRevisionText(IHostApp* app, const wchar_t* text);

// Reference accounting: the number of references currently held on all live simulator
// objects, counting those the simulator holds itself. A call that releases all it
// obtained leaves it unchanged.
long LiveReferences();
long LiveObjects();

// Failure injection, by operation name, e.g. "IHostFace::ReadTessellationTriangles".
// A failing call gives no object: every out-pointer is NULL, every out-number untouched.
struct Failure {
    HRESULT result = E_FAIL;  // returned instead of doing the work (S_OK allowed)
    int skip = 0;             // let this many calls pass first
    int times = -1;           // then fail this many calls (-1: every later call)
};
void InjectFailure(const std::string& operation, Failure failure = {});
void ClearFailures();

// Clears every injected failure when it goes out of scope.
class FailureScope {
public:
    FailureScope() = default;
    ~FailureScope() { ClearFailures(); }
    FailureScope(const FailureScope&) = delete;
    FailureScope& operator=(const FailureScope&) = delete;
};

// Call log: every host operation appends "Interface::Operation(arg, arg, ...)" (texts
// quoted, numbers as they came), in call order.
const std::vector<std::string>& CallLog();
void ClearCallLog();

}  // namespace hostsim
