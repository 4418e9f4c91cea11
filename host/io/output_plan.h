#pragma once
// Planning a command's outputs before anything runs. Every file a command will write is named
// here with what it is (and where the patch asks for it), beside every file the command reads;
// check() then refuses, before anything is written:
//   - an output that is an input (the same file by its path, by a hard or symbolic link);
//   - two outputs that are one file (a.wav and ./a.wav; names that differ only in case, which
//     are one file on Windows);
//   - an output that exists as a symbolic link (live or dangling: a link in the output folder
//     never sends a write elsewhere) or as anything but a regular file (a folder, a FIFO, a
//     device).
// Files that exist are compared by their identity on the file system, files still to be made
// by their absolute path with ".", ".." and the links of the folders above resolved.
//
// The names a patch gives its outputs (records, snapshots) are plain file names inside the
// output folder, the same on every platform: outputNameProblem() says what is wrong with one.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pmhost::io {

// Why `name` cannot be an output's file name inside the output folder, or empty when it can.
// Refused: empty; a folder part or any '/' or '\' (so no absolute, root-relative or UNC path
// and no subfolder); ':' (a drive, "C:x.wav", or a stream on Windows); control characters;
// the characters < > " | ? * that Windows refuses; "." and ".."; a trailing dot or space (which
// Windows drops); Windows device names (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with any
// extension); more than 255 bytes. "take..1.wav" is a plain name and is accepted.
std::string outputNameProblem(std::string_view name);

class OutputPlan {
public:
    // `what` names the file for messages: "the patch file", "the recording of mix.out
    // (song.toml:12:8)".
    void addInput(const std::filesystem::path& file, std::string what);
    void addOutput(const std::filesystem::path& file, std::string what);

    // Throws HostError naming the file and both places at the first clash found; writes
    // nothing.
    void check() const;

private:
    struct Entry {
        std::filesystem::path file;
        std::string what;
    };
    std::vector<Entry> inputs_;
    std::vector<Entry> outputs_;
};

} // namespace pmhost::io
