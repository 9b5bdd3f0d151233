#include "hostsim/simulator.h"
namespace hostsim {
std::shared_ptr<Model> LoadModelFile(const std::wstring&) { throw ModelError("not implemented yet"); }
std::shared_ptr<Model> ParseModel(const std::string&, const std::wstring&, const std::wstring&) {
    throw ModelError("not implemented yet");
}
}  // namespace hostsim
