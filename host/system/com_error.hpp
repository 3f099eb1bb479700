#pragma once
// The detail text of a failing COM or Windows Runtime call, and the system
// message that it and the OS error text share. Windows only.
#include <string>

#include <windows.h>

namespace velkaro {

// "<message> (0x8007XXXX)": the thread's COM error description when the
// failing call left one, else the system's message for the HRESULT, trailing
// white space removed; "(0x...)" alone when there is neither. Reading the
// description clears it, so call this once, right after the failure.
std::string com_error_text(HRESULT result);

// The system's message for a Win32 error code or an HRESULT, trailing white
// space removed; empty when the system has none.
std::string system_message(DWORD code);

}  // namespace velkaro
