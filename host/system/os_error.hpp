#pragma once
#include <string>

namespace velkaro {

// "<system message> (os error N)": the detail form of a failing system call.
std::string os_error_text(int code);
// The same for the calling thread's last error (errno / GetLastError).
std::string last_os_error_text();
int last_os_error();

}  // namespace velkaro
