/*
 * Encodes arguments so that CommandLineToArgvW-style parsing gets them back, assembles whole
 * command lines, and splits argument text by the same rules. Quoting tracks each run of
 * backslashes, because only a run that ends at a quote, or at the closing quote it adds, needs
 * doubling. Splitting undoes exactly that, halving such runs.
 */
#include "host/system/command_line.hpp"

namespace velkaro {

std::string quote_windows_argument(std::string_view arg) {
    // Only blanks and tabs force surrounding quotes; a quote inside the argument is escaped
    // instead, so a"b becomes a\"b.
    const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
    std::string out;
    out.reserve(arg.size() + 2);
    if (quote) out.push_back('"');
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            out.push_back(c);
            continue;
        }
        if (c == '"') {
            // The backslashes just written stand before a quote: double them,
            // then escape the quote itself.
            out.append(backslashes + 1, '\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    if (quote) {
        // Trailing backslashes would otherwise escape the closing quote.
        out.append(backslashes, '\\');
        out.push_back('"');
    }
    return out;
}

std::string build_windows_command_line(std::string_view program,
                                       const std::vector<std::string>& args) {
    std::string line = "\"";
    line.append(program);
    line.push_back('"');
    for (const auto& a : args) {
        line.push_back(' ');
        line += quote_windows_argument(a);
    }
    return line;
}

std::vector<std::string> split_windows_arguments(std::string_view text) {
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < n && blank(text[i])) ++i;
    while (i < n) {
        std::string arg;
        // quotes counts the quote characters of the current quoted run: odd
        // means inside quotes. Three consecutive quotes inside quotes give a
        // literal quote, as the system parser does.
        int quotes = 0;
        std::size_t backslashes = 0;
        while (i < n) {
            const char c = text[i];
            if (blank(c) && quotes == 0) break;
            if (c == '\\') {
                arg.push_back(c);
                ++backslashes;
                ++i;
                continue;
            }
            if (c == '"') {
                // An even run keeps half its backslashes and the quote groups. An odd run keeps
                // half and drops the escaping one, then keeps a literal quote. So two backslashes
                // and a quote leave one backslash, while three leave one backslash and a quote.
                if (backslashes % 2 == 0) {
                    arg.resize(arg.size() - backslashes / 2);
                    ++quotes;
                } else {
                    arg.resize(arg.size() - backslashes / 2 - 1);
                    arg.push_back('"');
                }
                backslashes = 0;
                ++i;
                // Each quote that follows at once raises the count; reaching three adds a literal
                // quote and leaves the group closed at zero.
                while (i < n && text[i] == '"') {
                    if (++quotes == 3) {
                        arg.push_back('"');
                        quotes = 0;
                    }
                    ++i;
                }
                // Two quotes in a row, as in "", open and close an empty group; the argument still
                // exists, even when empty.
                if (quotes == 2) quotes = 0;
                continue;
            }
            backslashes = 0;
            arg.push_back(c);
            ++i;
        }
        args.push_back(std::move(arg));
        while (i < n && blank(text[i])) ++i;
    }
    return args;
}

}  // namespace velkaro
