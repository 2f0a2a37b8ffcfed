// Shared objects loaded at run time (dlopen), and the folder of the running program.
#pragma once

#include <string>

// Loads the shared object at the absolute `path` for the rest of the process (it is never
// unloaded: what it made may outlive any one caller). Its symbols stay its own (RTLD_LOCAL), and
// every reference in it is bound now (RTLD_NOW), so a broken object fails here and not later.
// The handle, or nullptr with `error`. A relative path is refused: it would be searched for.
void* Platform_LoadModule(const std::string& path, std::string& error);

// The address of `name` in a loaded module, or nullptr.
void* Platform_ModuleSymbol(void* module, const char* name);

// The folder that holds the running program's executable (no trailing separator), or empty when
// the system does not say.
std::string Platform_ProgramDirectory();
