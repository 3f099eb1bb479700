#include "host/shortcuts/autostart_entry.hpp"

#include "host/core/result.hpp"

namespace velkaro {

std::string desktop_exec_value(std::string_view program) {
    // Two layers: the quoting rules of the Exec key, then the escapes of a
    // desktop-entry string value (which doubles every backslash again).
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    std::string out;
    for (char c : quoted) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '%': out += "%%"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string autostart_desktop_entry(std::string_view program) {
    std::string entry = "[Desktop Entry]\nType=Application\nName=";
    entry += kProductName;
    entry += "\nExec=";
    entry += desktop_exec_value(program);
    entry += "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    return entry;
}

std::string autostart_file_name() { return std::string(kAppIdentifier) + ".desktop"; }

}  // namespace velkaro
