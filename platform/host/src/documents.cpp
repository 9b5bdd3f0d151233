#include "hostsim/simulator.h"
namespace hostsim {
HRESULT CreateHostApp(IHostApp** app) { if (app) *app = nullptr; return E_NOTIMPL; }
HRESULT OpenDocument(IHostApp*, std::shared_ptr<Model>, IHostModelDoc** doc) { if (doc) *doc = nullptr; return E_NOTIMPL; }
void CloseAllDocuments(IHostApp*) {}
void SetRevisionText(IHostApp*, const wchar_t*) {}
}  // namespace hostsim
