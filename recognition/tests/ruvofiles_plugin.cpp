// A stand-in for a deployment's Ruvofiles.DLL: FileUpdate records each path it is
// given, byte for byte; the test reads them back through recordedPaths.
#include <string>

namespace {
std::string g_paths;  // each path followed by a NUL
}

extern "C" __attribute__((visibility("default"))) int FileUpdate(const char* path) {
    g_paths += path ? path : "(null)";
    g_paths += '\0';
    return 1;
}

extern "C" __attribute__((visibility("default"))) const char* recordedPaths(int* size) {
    *size = static_cast<int>(g_paths.size());
    return g_paths.data();
}
