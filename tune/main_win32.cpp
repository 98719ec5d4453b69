// hotaru-tune.exe: practise a passage, see how the thumb keys are struck, and take the
// simultaneity range that types it right.
#include <windows.h>

#include "tune/tune_window_win32.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return hotaru::run_tune_window(instance);
}
