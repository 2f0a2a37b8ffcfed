// libFuzzer target for the resource library reader: every input is loaded as a library file.
// A library that loads must answer every string and menu request consistently.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/message_ids.h"
#include "platform/resource_library.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void CheckItems(const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        Check(item.kind == MenuItem::Kind::Popup || item.children.empty());
        CheckItems(item.children);
    }
}

// The input lives in one memory file that LoadLibrary reads through its /proc path.
const std::string& InputPath() {
    static const std::string path = [] {
        const int fd = memfd_create("zal-fuzz-input", MFD_CLOEXEC);
        Check(fd >= 0);
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = InputPath();
    const int fd = std::stoi(path.substr(path.rfind('/') + 1));
    Check(ftruncate(fd, 0) == 0);
    Check(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));

    const ModuleHandle module = LoadLibrary(path.c_str());
    if (module < 32) {
        return 0;
    }
    Check(module > kAppInstance);
    char buffer[256];
    for (unsigned id = 0; id < 64; ++id) {
        const int length = LoadString(module, id, buffer, sizeof buffer);
        Check(length >= 0 && length < static_cast<int>(sizeof buffer) && buffer[length] == '\0');
    }
    for (const MessageId id : msg::kAllMessageIds) {
        const int length = LoadString(module, id, buffer, 16);
        Check(length >= 0 && length < 16 && buffer[length] == '\0');
    }
    for (const char* name : {"menuMain", "MENUEX", "lowercase"}) {
        Menu menu;
        if (LoadMenu(module, name, menu)) {
            CheckItems(menu.items);
        }
    }
    FreeLibrary(module);
    return 0;
}
