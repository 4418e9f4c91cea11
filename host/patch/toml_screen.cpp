#include "patch/toml_screen.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace pmhost {

namespace {

// Far more than any patch needs, and far less than the parser's recursion (and what walks its
// tree) can take on any stack, a sanitizer's included.
constexpr size_t kMaxDepth = 64;

bool isBareKeyCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

struct CodePoint {
    char32_t value = 0;
    size_t length = 1;  // bytes
    bool valid = false; // well-formed UTF-8 (the parser refuses anything else itself)
};

CodePoint decode(std::string_view text, size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return {lead, 1, true};
    size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return {};
    }
    if (at + length > text.size())
        return {};
    for (size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[at + i]);
        if ((c & 0xC0) != 0x80)
            return {};
        value = value << 6 | (c & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000))
        return {};
    return {value, length, true};
}

enum class Space { No, Yes, NoAnswer };

// The parser's test for a space or tab (toml++ 3.3 is_horizontal_whitespace), step by step as
// it makes it: a table of ranges, then a switch whose other cases it declares unreachable. For
// U+00A1 to U+0499 and U+FB26 to U+FEFE they are reached.
Space horizontalSpace(char32_t c)
{
    if (c == '\t' || c == ' ')
        return Space::Yes;
    if (c < 0xA0 || c > 0xFEFF)
        return Space::No;
    const uint64_t child = (static_cast<uint64_t>(c) - 0xA0) / 0x3FA;
    if ((uint64_t{1} << child) & 0x7FFFFFFFFFFFF75Eull)
        return Space::No;
    if (c == 0xA0 || c == 0x3000 || c == 0xFEFF)
        return Space::Yes;
    if (child == 5)
        return c == 0x1680 || c == 0x180E ? Space::Yes : Space::No;
    if (child == 7)
        return (c >= 0x2000 && c <= 0x200B) || (c >= 0x205F && c <= 0x2060) || c == 0x202F ? Space::Yes : Space::No;
    return Space::NoAnswer;
}

bool isLineBreakOrSpace(char32_t c)
{
    return horizontalSpace(c) == Space::Yes || (c >= '\n' && c <= '\r') || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string codePointName(char32_t c)
{
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

// The character at `at` as an error shows it.
std::string shown(std::string_view text, size_t at)
{
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '\n' || c == '\r')
        return "the end of the line";
    if (c < 0x20 || c == 0x7F) {
        char name[40];
        std::snprintf(name, sizeof name, "the control character 0x%02X", c);
        return name;
    }
    const CodePoint cp = decode(text, at);
    if (!cp.valid) {
        char name[48];
        std::snprintf(name, sizeof name, "the byte 0x%02X (not UTF-8)", c);
        return name;
    }
    std::string quoted(1, '\'');
    quoted.append(text.substr(at, cp.length));
    quoted += '\'';
    return c < 0x80 ? quoted : quoted + " (" + codePointName(cp.value) + ")";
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
        statement_ = start_;
    }

    ScreenedToml run()
    {
        bool lineStart = true;  // nothing but spaces since the line began (outside any value)
        bool key = true;        // a key comes next, not a value
        bool itemDue = false;   // in an array, after "[" or ",": a value or "]" comes next
        std::string open;       // the arrays ('[') and inline tables ('{') open around here
        size_t i = start_;
        while (i < text_.size() && !fault_) {
            const char c = text_[i];
            if (c == '\n') {
                if (open.empty()) {
                    lineStart = key = true;
                    keyParts_ = 0;
                    statement_ = i + 1;
                }
                ++i;
                continue;
            }
            if (isSpace(c) || c == '\r') {
                ++i;
                continue;
            }
            if (c == '#') {
                const size_t end = text_.find('\n', i);
                i = end == std::string_view::npos ? text_.size() : end;
                continue;
            }
            const bool wasItemDue = itemDue;
            itemDue = false;
            if (c == '"' || c == '\'') {
                if (key)
                    keyPart(i, false);
                i = afterString(i);
            } else if (c == '[' && open.empty() && lineStart) {
                header_ = true;
                keyParts_ = 0;
                i = headerName(i);
            } else if (c == '[' || c == '{') {
                // A value that holds others: an array's items lie one level below it, an
                // inline table's keys as many levels below as they have parts.
                const size_t depth = open.empty() || open.back() == '{' ? valueDepth_ : depths_.back() + 1;
                if (depth > kMaxDepth)
                    failDepth(i);
                open += c;
                depths_.push_back(depth);
                key = c == '{';
                keyParts_ = 0;
                itemDue = c == '[';
                ++i;
            } else if (c == ']' || c == '}') {
                if (c == '}' && wasItemDue)
                    fail(i, "'}' where this array needs a value or ']'");
                if (!open.empty()) {
                    open.pop_back();
                    depths_.pop_back();
                } else if (header_) {
                    header_ = false;
                    tableDepth_ = keyParts_ + (headerOfArray_ ? 1 : 0);
                }
                key = false;
                ++i;
            } else if (c == ',') {
                key = !open.empty() && open.back() == '{';
                keyParts_ = 0;
                itemDue = !open.empty() && open.back() == '[';
                ++i;
            } else if (c == '=') {
                key = false;
                valueDepth_ = keyDepth();
                keyParts_ = 0;
                ++i;
            } else if (key) {
                keyPart(i, c == '.');
                i = afterKeyCharacter(i);
            } else {
                i = afterValueWord(i, wasItemDue);
            }
            lineStart = false;
        }
        if (fault_)
            return {{}, std::move(fault_)};
        return {rewritten(text_.size()), std::nullopt};
    }

private:
    void fail(size_t at, const std::string& cause)
    {
        fault_ = TomlScreenFault{placeOf(text_, start_, at), cause, rewritten(statement_)};
    }

    void failDepth(size_t at)
    {
        fail(at, "this key or value lies more than " + std::to_string(kMaxDepth) +
                     " levels deep (tables, dotted keys, arrays and inline tables together): a patch needs a few");
    }

    // The levels a key being read reaches: those of the table or inline table it is in, and one
    // for each of its parts.
    size_t keyDepth() const { return (depths_.empty() ? (header_ ? (headerOfArray_ ? 1 : 0) : tableDepth_) : depths_.back()) + keyParts_; }

    // A character of a key at `at`: the first starts its first part, a dot (`dot`) another.
    void keyPart(size_t at, bool dot)
    {
        if (keyParts_ == 0 || dot)
            ++keyParts_;
        if (keyDepth() > kMaxDepth)
            failDepth(at);
    }

    // Past "[" or "[[" and the spaces after it, where the parser reads the header's name. Spaces
    // between the two brackets of "[ [" it reports itself.
    size_t headerName(size_t open)
    {
        size_t i = afterSpaces(open + 1);
        headerOfArray_ = false;
        if (i < text_.size() && text_[i] == '[') {
            if (i != open + 1)
                return i;
            headerOfArray_ = true;
            i = afterSpaces(i + 1);
        }
        // "]" is an empty name, which the parser reports.
        if (i < text_.size() && !isBareKeyCharacter(text_[i]) && text_[i] != '"' && text_[i] != '\'' && text_[i] != ']')
            fail(i, "\"[\" starts a table header, but its name cannot start with " + shown(text_, i) +
                        ": a name is letters, digits, '-' and '_', or quoted");
        return i;
    }

    // Past a character of a bare key (or of something the parser refuses there itself).
    size_t afterKeyCharacter(size_t at)
    {
        const CodePoint cp = decode(text_, at);
        if (cp.valid && horizontalSpace(cp.value) == Space::NoAnswer)
            fail(at, "the character " + shown(text_, at) + " belongs inside quotes or a comment");
        return at + cp.length;
    }

    // Past a value written without quotes (a number, true, a date, or something the parser
    // refuses): the parser reads it to the next space, bracket, comma or "#", quotes included,
    // asking of every character whether it is a space. `itemDue`: it stands where an array
    // needs a value, where the parser takes a line break other than ASCII for one.
    size_t afterValueWord(size_t at, bool itemDue)
    {
        size_t i = at;
        while (i < text_.size()) {
            const CodePoint cp = decode(text_, i);
            const char32_t c = cp.valid ? cp.value : 0;
            if (i == at && itemDue && (c == 0x85 || c == 0x2028 || c == 0x2029)) {
                fail(i, "the line break " + codePointName(c) + " where this array needs a value or ']'");
                return text_.size();
            }
            const Space space = horizontalSpace(c);
            if (space == Space::NoAnswer) {
                fail(i, "the character " + shown(text_, i) + " belongs inside quotes or a comment");
                return text_.size();
            }
            if (space == Space::Yes || isLineBreakOrSpace(c) || c == ']' || c == '}' || c == ',' || c == '#')
                return i == at ? i + cp.length : i; // a space other than ASCII: the parser refuses it
            i += cp.length;
        }
        return i;
    }

    size_t afterSpaces(size_t i) const
    {
        while (i < text_.size() && isSpace(text_[i]))
            ++i;
        return i;
    }

    // Past the string that starts at `open` (a quote). Basic strings ("...") take backslash
    // escapes, literal ones ('...') do not; a tripled quote opens a string of many lines, which
    // a run of three to five quotes closes (up to two of them belong to the string).
    size_t afterString(size_t open)
    {
        const char quote = text_[open];
        const bool escapes = quote == '"';
        const size_t n = text_.size();
        if (text_.substr(open, 3) == std::string(3, quote)) {
            size_t i = open + 3;
            while (i < n && !fault_) {
                if (escapes && text_[i] == '\\') {
                    i = afterEscape(i);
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

    // Past a backslash at `at` in a basic string of many lines, where the parser asks whether
    // the next character is a space (a line-ending backslash) before it reads an escape.
    size_t afterEscape(size_t at)
    {
        const size_t next = at + 1;
        if (next >= text_.size())
            return next;
        const CodePoint cp = decode(text_, next);
        if (!cp.valid)
            return next + 1;
        if (!isLineBreakOrSpace(cp.value)) {
            if (horizontalSpace(cp.value) == Space::NoAnswer)
                fail(next, "the character " + shown(text_, next) + " cannot follow a backslash");
            return next + cp.length;
        }
        // A line-ending backslash: spaces, one line break, then the spaces and line breaks the
        // parser skips; the first other character is asked about again.
        size_t i = next;
        for (CodePoint s; i < text_.size() && (s = decode(text_, i)).valid; i += s.length) {
            const Space space = horizontalSpace(s.value);
            if (space == Space::NoAnswer) {
                fail(i, "the character " + shown(text_, i) + " cannot follow a backslash");
                return text_.size();
            }
            if (space != Space::Yes)
                break;
        }
        if (i < text_.size() && text_[i] == '\n')
            ++i;
        else if (text_.substr(i, 2) == "\r\n")
            i += 2;
        else
            return i; // not at the end of its line: the parser reports it
        while (i < text_.size()) {
            const CodePoint s = decode(text_, i);
            if (!s.valid || (s.value < 0x20 && !isSpace(static_cast<char>(s.value)) && s.value != '\n' && s.value != '\r'))
                return i; // the parser reports it
            const Space space = s.value == '\n' || s.value == '\r' ? Space::Yes : horizontalSpace(s.value);
            if (space == Space::No)
                return i;
            if (space == Space::NoAnswer) {
                // Valid text: written as its escape, the character asks the parser nothing.
                char escape[16];
                std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(s.value));
                rewrites_.push_back({i, s.length, escape});
                return i + s.length;
            }
            i += s.length;
        }
        return i;
    }

    // The text up to `end` with the rewrites made so far.
    std::string rewritten(size_t end) const
    {
        std::string out;
        out.reserve(end + 8 * rewrites_.size());
        size_t from = 0;
        for (const Rewrite& r : rewrites_) {
            if (r.offset >= end)
                break;
            out.append(text_.substr(from, r.offset - from));
            out.append(r.replacement);
            from = r.offset + r.length;
        }
        out.append(text_.substr(from, end - from));
        return out;
    }

    struct Rewrite {
        size_t offset;
        size_t length;
        std::string replacement;
    };

    std::string_view text_;
    size_t start_ = 0;
    // How deep the document nests, counted as the parser's tree does (a table per part of a
    // header or dotted key, a level per array or inline table), which the parser and what reads
    // its tree walk by recursion.
    size_t keyParts_ = 0;        // parts of the key being read
    bool header_ = false;        // that key names a table ("[a.b]")
    bool headerOfArray_ = false; // of an array of tables ("[[a.b]]")
    size_t tableDepth_ = 0;      // of the table the last header named
    size_t valueDepth_ = 0;      // of the value after "="
    std::vector<size_t> depths_; // of each array and inline table open
    size_t statement_ = 0; // where the statement being read starts: after a line break outside any value
    std::vector<Rewrite> rewrites_;
    std::optional<TomlScreenFault> fault_;
};

} // namespace

ScreenedToml screenToml(std::string_view text) { return Screen(text).run(); }

} // namespace pmhost
