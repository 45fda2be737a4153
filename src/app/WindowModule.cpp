// The window entry of a window build: the window module, opened on first use.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/Startup.h"
#include "app/WindowEntry.h"

namespace quorl {

namespace {

/// The window module once opened, or why it could not be.
struct WindowModule {
    void* handle = nullptr;
    std::string failure;
};

/// Opens the module beside the program (the build tree), else where the installation
/// puts it relative to the program's folder (QUORL_WINDOW_MODULE_INSTALLED). It stays
/// loaded until the process ends: the toolkit's clean-up at exit runs its code.
const WindowModule& OpenWindowModule() {
    static const WindowModule module = [] {
        WindowModule opened;
        std::error_code error;
        const std::filesystem::path folder =
            std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
        const std::filesystem::path beside = folder / QUORL_WINDOW_MODULE;
        const std::filesystem::path installed = folder / QUORL_WINDOW_MODULE_INSTALLED;
        for (const std::filesystem::path& path : {beside, installed}) {
            if (!std::filesystem::exists(path, error)) continue;
            opened.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (opened.handle == nullptr) opened.failure = ::dlerror();
            return opened;
        }
        opened.failure =
            "the window module " + installed.lexically_normal().string() + " is not installed";
        return opened;
    }();
    return module;
}

/// The module's entry point `name`, or nullptr with `failure` saying why.
void* WindowModuleEntry(const char* name, std::string& failure) {
    const WindowModule& module = OpenWindowModule();
    if (module.handle == nullptr) {
        failure = module.failure;
        return nullptr;
    }
    void* entry = ::dlsym(module.handle, name);
    if (entry == nullptr) failure = ::dlerror();
    return entry;
}

}  // namespace

int RunWindow(const char* programName, WindowStart start) {
    std::string failure;
    void* entry = WindowModuleEntry(kWindowModuleRunName, failure);
    if (entry == nullptr) {
        std::fprintf(stderr, "quorl: cannot open the window: %s; %s\n", failure.c_str(),
                     start.hint.c_str());
        return kExitCannotStart;
    }
    return reinterpret_cast<WindowModuleRun*>(entry)(programName, &start);
}

void ShowStartupRefusal(const std::string& text) {
    // Without a display no box can be shown: the toolkit is not even loaded.
    const bool display =
        std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    std::string failure;
    void* entry = display ? WindowModuleEntry(kWindowModuleRefusalName, failure) : nullptr;
    if (entry == nullptr) {
        // The line on standard error is all that can be shown.
        std::fprintf(stderr, "quorl: %s\n", text.c_str());
        return;
    }
    reinterpret_cast<WindowModuleRefusal*>(entry)(&text);
}

}  // namespace quorl
