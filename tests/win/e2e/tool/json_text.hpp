/*
 * Turns a wide string into a quoted JSON string by converting it to UTF-8 and escaping each byte
 * as needed.
 */
#pragma once
// A wide text as a JSON string in UTF-8, for the helpers' answers.
#include <windows.h>

#include <cstdio>
#include <string>

namespace velkaro::e2e {

inline std::string utf8(const std::wstring& text) {
    // With no output buffer, the call only measures the UTF-8 length. An empty or unconvertible
    // input yields an empty string.
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                            nullptr, nullptr);
    std::string out(bytes > 0 ? bytes : 0, '\0');
    if (bytes > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), bytes, nullptr,
                              nullptr);
    }
    return out;
}

inline std::string json_text(const std::wstring& text) {
    std::string out = "\"";
    for (char c : utf8(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace velkaro::e2e
