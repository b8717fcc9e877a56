#pragma once
#include <windows.h>

// The DLL's instance and its count of live objects and server locks.
extern HINSTANCE g_module;
void ModuleAddRef();
void ModuleRelease();
