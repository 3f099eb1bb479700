#pragma once
// Paths beyond the classic length limit reach the file calls only in the
// extended-length form (\\?\C:\... or \\?\UNC\server\share\...), which also
// turns off the system's own clean-up of the text: so the path is made full
// and clean first.
#include <string>

namespace velkaro {

// The path as given when it is short enough or already in a device form;
// otherwise its full, clean extended-length form.
std::wstring extended_length_path(const std::wstring& path);

}  // namespace velkaro
