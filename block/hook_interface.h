// The one function the executable imports from the hook library hotahook64.dll, by name, and
// the one it looks up at run time.
#pragma once

#ifdef HOTAHOOK_BUILDING
#define HOTAHOOK_API extern "C" __declspec(dllexport)
#else
#define HOTAHOOK_API extern "C" __declspec(dllimport)
#endif

// 1 switches key conversion on, 0 off; repeated calls with the same value are harmless.
HOTAHOOK_API void enableHook(bool enable);

// The executable file names, separated by ';', in whose windows every key passes unconverted
// (the user's excluded_programs); the library keeps its own copy. Looked up by name at run time,
// so that a library without it still loads.
HOTAHOOK_API void setExcludedPrograms(const wchar_t* programs);
using SetExcludedPrograms = void (*)(const wchar_t* programs);
inline constexpr char set_excluded_programs_name[] = "setExcludedPrograms";
