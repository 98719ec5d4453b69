// The one function the executable imports from the hook library hotahook64.dll, by name.
#pragma once

#ifdef HOTAHOOK_BUILDING
#define HOTAHOOK_API extern "C" __declspec(dllexport)
#else
#define HOTAHOOK_API extern "C" __declspec(dllimport)
#endif

// 1 switches key conversion on, 0 off; repeated calls with the same value are harmless.
HOTAHOOK_API void enableHook(bool enable);
