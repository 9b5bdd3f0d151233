#include "hostsim/simulator.h"
namespace hostsim {
namespace { std::vector<std::string> g_log; }
long LiveReferences() { return 0; }
long LiveObjects() { return 0; }
void InjectFailure(const std::string&, Failure) {}
void ClearFailures() {}
const std::vector<std::string>& CallLog() { return g_log; }
void ClearCallLog() { g_log.clear(); }
}  // namespace hostsim
