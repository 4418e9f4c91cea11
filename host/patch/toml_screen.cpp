#include "patch/toml_screen.h"

#include <cstdio>

namespace pmhost {

namespace {

bool isBareKeyCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// The character at `at` as an error shows it.
std::string shown(std::string_view text, size_t at)
{
    const auto c = static_cast<unsigned char>(text[at]);
    char hex[48];
    if (c == '\n' || c == '\r')
        return "the end of the line";
    if (c < 0x20 || c == 0x7F) {
        std::snprintf(hex, sizeof hex, "the control character 0x%02X", c);
        return hex;
    }
    if (c < 0x80)
        return "'" + std::string(1, static_cast<char>(c)) + "'";
    std::snprintf(hex, sizeof hex, "the byte 0x%02X (not an ASCII character)", c);
    return hex;
}

// Line and column of `at`, both from 1; columns count characters, not the bytes of UTF-8.
SourcePlace placeOf(std::string_view text, size_t start, size_t at)
{
    SourcePlace place{1, 1};
    for (size_t i = start; i < at; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++place.line;
            place.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++place.column;
        }
    }
    return place;
}

class Screen {
public:
    explicit Screen(std::string_view text) : text_(text)
    {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") // the parser skips a byte order mark
            start_ = 3;
    }

    std::optional<TomlScreenFault> run()
    {
        bool lineStart = true; // nothing but spaces since the line began (outside any value)
        int depth = 0;         // arrays and inline tables open around here
        size_t i = start_;
        while (i < text_.size()) {
            const char c = text_[i];
            if (c == '\n') {
                if (depth == 0)
                    lineStart = true;
                ++i;
            } else if (isSpace(c) || c == '\r') {
                ++i;
            } else if (c == '#') {
                const size_t end = text_.find('\n', i);
                i = end == std::string_view::npos ? text_.size() : end;
            } else if (c == '"' || c == '\'') {
                i = afterString(i);
                lineStart = false;
            } else if (c == '[' && depth == 0 && lineStart) {
                bool reported = false;
                const size_t name = headerName(i, reported);
                if (!reported && name < text_.size() && !nameMayStartWith(text_[name]))
                    return TomlScreenFault{i, placeOf(text_, start_, name),
                                           "\"[\" starts a table header, but its name cannot start with " +
                                               shown(text_, name) +
                                               ": a name is letters, digits, '-' and '_', or quoted"};
                i = name;
                lineStart = false;
            } else {
                if (c == '[' || c == '{')
                    ++depth;
                else if ((c == ']' || c == '}') && depth > 0)
                    --depth;
                lineStart = false;
                ++i;
            }
        }
        return std::nullopt;
    }

private:
    // Where the parser reads the name of the header opened at `open`: past "[" or "[[" and the
    // spaces after it. `reported` tells that the parser reports a fault there itself (spaces
    // between the two brackets of "[ [").
    size_t headerName(size_t open, bool& reported) const
    {
        reported = false;
        size_t i = afterSpaces(open + 1);
        if (i < text_.size() && text_[i] == '[') {
            if (i != open + 1) {
                reported = true;
                return i;
            }
            i = afterSpaces(i + 1);
        }
        return i;
    }

    size_t afterSpaces(size_t i) const
    {
        while (i < text_.size() && isSpace(text_[i]))
            ++i;
        return i;
    }

    // A name starts with one of these; "]" is an empty name, which the parser reports.
    static bool nameMayStartWith(char c) { return isBareKeyCharacter(c) || c == '"' || c == '\'' || c == ']'; }

    // Past the string that starts at `open` (a quote). Basic strings ("...") take backslash
    // escapes, literal ones ('...') do not; a tripled quote opens a string of many lines, which
    // a run of three to five quotes closes (up to two of them belong to the string).
    size_t afterString(size_t open) const
    {
        const char quote = text_[open];
        const bool escapes = quote == '"';
        const size_t n = text_.size();
        if (text_.substr(open, 3) == std::string(3, quote)) {
            size_t i = open + 3;
            while (i < n) {
                if (escapes && text_[i] == '\\') {
                    i += 2;
                } else if (text_[i] == quote) {
                    size_t run = 0;
                    while (i + run < n && text_[i + run] == quote && run < 5)
                        ++run;
                    i += run;
                    if (run >= 3)
                        return i;
                } else {
                    ++i;
                }
            }
            return n;
        }
        for (size_t i = open + 1; i < n; ++i) {
            if (text_[i] == '\n')
                return i; // unterminated: the parser reports it
            if (escapes && text_[i] == '\\')
                ++i;
            else if (text_[i] == quote)
                return i + 1;
        }
        return n;
    }

    std::string_view text_;
    size_t start_ = 0;
};

} // namespace

std::optional<TomlScreenFault> screenToml(std::string_view text) { return Screen(text).run(); }

} // namespace pmhost
