/*
 * Wraps the dynamic loader and finds the executable's folder through the /proc/self/exe link.
 */
#include "platform/shared_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>

void* Platform_LoadModule(const std::string& path, std::string& error) {
    if (path.empty() || path.front() != '/') {
        error = "not an absolute path: " + path;
        return nullptr;
    }
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        // dlerror may return null, and a std::string must not be built from that.
        const char* text = ::dlerror();
        error = text != nullptr ? text : "cannot be loaded";
    }
    return module;
}

void* Platform_ModuleSymbol(void* module, const char* name) {
    return module != nullptr ? ::dlsym(module, name) : nullptr;
}

std::string Platform_ProgramDirectory() {
    std::array<char, 4096> buffer{};
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink adds no terminator and cuts silently, so a length that fills the buffer counts as a
    // cut path.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return {};
    }
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // "/opt/app/run" gives "/opt/app"; "/run" gives "/", not an empty string.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
