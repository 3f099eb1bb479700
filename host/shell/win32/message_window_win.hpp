#pragma once
// A message-only window of the calling thread: a place for messages that
// belong to no visible window (a hand-over from a second start, a hot key).
#include <windows.h>

#include "host/core/result.hpp"

namespace velkaro {

// Registers the class once per process and makes a window of it whose
// creation parameter is owner (for the window procedure's WM_NCCREATE).
// Error: the system's text.
Result<HWND> create_message_window(const wchar_t* class_name, WNDPROC procedure, const wchar_t* title, void* owner);

}  // namespace velkaro
