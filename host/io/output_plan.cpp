#include "io/output_plan.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "core/file_reading.h"
#include "core/temporary_file.h"
#include "core/host_error.h"

namespace pmhost::io {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxOutputNameBytes = 255 - kTemporaryNameRoom;

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool isDeviceName(std::string_view name)
{
    // Windows takes the part before the first dot, trailing spaces dropped, for the device.
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    stem = lowerAscii(stem);
    for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
        if (stem == device)
            return true;
    if (!stem.starts_with("com") && !stem.starts_with("lpt"))
        return false;
    // COM and LPT with a digit, 0 to 9, or a superscript one, two or three (which Windows takes
    // for the same devices).
    const std::string_view digit = std::string_view(stem).substr(3);
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
           digit == "\xC2\xB3";
}

// How a file is compared: its identity when it exists, else its resolved absolute path.
struct Resolved {
    fs::path given;
    bool exists = false;
    std::string normal;  // resolved, generic form; lower case on Windows
};

Resolved resolve(const fs::path& file)
{
    Resolved r;
    r.given = file;
    std::error_code ec;
    r.exists = fs::exists(file, ec);
    fs::path absolute = fs::absolute(file, ec);
    if (ec)
        absolute = file;
    fs::path normal = fs::weakly_canonical(absolute, ec);
    if (ec)
        normal = absolute.lexically_normal();
    r.normal = normal.generic_string();
#if defined(_WIN32)
    r.normal = lowerAscii(r.normal);
#endif
    return r;
}

bool sameFile(const Resolved& a, const Resolved& b)
{
    if (a.normal == b.normal)
        return true;
    if (!a.exists || !b.exists)
        return false;
    std::error_code ec;
    return fs::equivalent(a.given, b.given, ec) && !ec;
}

// The file name part of an output, lower case: outputs whose names differ only in case are one
// file on Windows, so a patch that relies on the difference is refused everywhere.
std::string caseFolded(const fs::path& file)
{
    return lowerAscii(fs::absolute(file).lexically_normal().generic_string());
}

} // namespace

std::string outputNameProblem(std::string_view name)
{
    if (name.empty())
        return "is empty";
    // The file is written under a temporary name beside it, which must fit the 255 bytes a
    // file name may have too.
    if (name.size() > kMaxOutputNameBytes)
        return "is longer than " + std::to_string(kMaxOutputNameBytes) + " bytes (a file name may have 255, and " +
               std::to_string(kTemporaryNameRoom) + " are kept for the temporary name it is written under)";
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const auto u = static_cast<unsigned char>(c);
        // C1 controls (U+0080 to U+009F) are 0xC2 then 0x80 to 0x9F in UTF-8.
        const bool c1 = u == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (u < 0x20 || u == 0x7F || c1)
            return "holds a control character: name a plain file";
        if (c == '/' || c == '\\')
            return "names a folder or a path: an output is a plain file name inside the output folder (no / or \\; "
                   "choose the folder with --out)";
        if (c == ':')
            return "holds ':', a drive or a stream on Windows: an output is a plain file name inside the output "
                   "folder";
        if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*')
            return std::string("holds '") + c + "', which Windows refuses in file names";
    }
    if (name == "." || name == "..")
        return "is not a file name";
    if (name.back() == '.' || name.back() == ' ')
        return "ends with a dot or a space, which Windows drops (the file would get another name)";
    if (isDeviceName(name))
        return "is a device name on Windows (CON, PRN, AUX, NUL, COM0-9, LPT0-9, COM and LPT with a superscript "
               "digit), not a file";
    return {};
}

void OutputPlan::addInput(const fs::path& file, std::string what)
{
    inputs_.push_back({file, std::move(what)});
}

void OutputPlan::addOutput(const fs::path& file, std::string what)
{
    outputs_.push_back({file, std::move(what)});
}

void OutputPlan::check() const
{
    const std::string nothing = "; nothing was written";
    std::vector<Resolved> inputs;
    inputs.reserve(inputs_.size());
    for (const Entry& e : inputs_)
        inputs.push_back(resolve(e.file));

    std::vector<Resolved> outputs;
    for (const Entry& out : outputs_) {
        std::error_code ec;
        const fs::file_status link = fs::symlink_status(out.file, ec);
        if (fs::is_symlink(link))
            throw HostError(out.file.string() + ": " + out.what + " would be written over a symbolic link (" +
                            (fs::exists(out.file, ec) ? "to " : "dangling, to ") +
                            fs::read_symlink(out.file, ec).string() +
                            "); outputs are never written through links: remove it or choose another name" + nothing);
        if (fs::exists(link) && !fs::is_regular_file(link))
            throw HostError(out.file.string() + ": " + out.what + " cannot be written: it exists as " +
                            fileKind(link) + ", not a regular file" + nothing);
        const Resolved r = resolve(out.file);
        for (size_t i = 0; i < inputs.size(); ++i)
            if (sameFile(r, inputs[i]))
                throw HostError(out.file.string() + ": " + out.what + " would overwrite " + inputs_[i].what +
                                (inputs_[i].file == out.file ? "" : " (" + inputs_[i].file.string() + ")") + nothing);
        for (size_t i = 0; i < outputs.size(); ++i) {
            const fs::path& other = outputs_[i].file;
            const bool caseOnly = caseFolded(out.file) == caseFolded(other) &&
                                  out.file.filename().string() != other.filename().string();
            if (sameFile(r, outputs[i]) || caseOnly)
                throw HostError(out.file.string() + ": written twice, as " + outputs_[i].what + " and as " + out.what +
                                (caseOnly ? " (names that differ only in case are one file on Windows)" : "") +
                                (outputs_[i].file == out.file ? "" : " (" + outputs_[i].file.string() + ")") +
                                nothing);
        }
        outputs.push_back(r);
    }
}

} // namespace pmhost::io
