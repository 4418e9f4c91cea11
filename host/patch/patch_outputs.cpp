/*
 * Builds the list of files a run reads (the patch, each module and its description, each input
 * file) and the files it writes (recordings, and optionally panel snapshots and the event log).
 * Each entry is tagged with a phrase that names it in reports.
 */
#include "patch/patch_outputs.h"


#include "core/text.h"

namespace pmhost {

namespace {

// Gives "file:line:column", e.g. patch.toml:12:5, or just the file name when the line is unknown
// (0).
std::string place(const Patch& patch, SourcePlace at)
{
    std::string text = patch.file.string();
    if (at.line > 0)
        text.append(":").append(std::to_string(at.line)).append(":").append(std::to_string(at.column));
    return printable(text);
}

// "mix.left, mix.right": the pins of one record.
std::string pinNames(const Patch& patch, const std::vector<PinRef>& pins)
{
    std::string text;
    // The separator is added only once text holds a name, so the result never starts with a comma.
    for (const PinRef& pin : pins)
        text += (text.empty() ? "" : ", ") + patch.pinName(pin);
    return printable(text);
}

} // namespace

io::OutputPlan planPatchOutputs(const Patch& patch, const std::filesystem::path& folder, bool withLog,
                                bool withSnapshots)
{
    io::OutputPlan plan;
    std::error_code ec;
    if (std::filesystem::exists(patch.file, ec))  // the built-in demo has no file
        plan.addInput(patch.file, "the patch file");
    for (const PatchModule& m : patch.modules) {
        plan.addInput(m.file, "the module file of \"" + printable(m.name) + "\"");
        // A module without a loaded description adds only its module file.
        if (m.loaded)
            plan.addInput(m.loaded->description.file, "the description of \"" + printable(m.name) + "\"");
    }
    for (const InputFileLength& f : patch.inputFiles)
        plan.addInput(f.file, "the input file read at " + place(patch, f.place));

    for (const RecordedOutput& r : patch.outputs)
        plan.addOutput(folder / pathFromUtf8(r.file), "the recording of " + pinNames(patch, r.from) + " (" +
                                            place(patch, r.place) + ")");
    // Only Snapshot actions write files; their paths, like those of recordings, are relative to
    // folder.
    if (withSnapshots)
        for (const PanelAction& a : patch.actions)
            if (a.kind == PanelAction::Kind::Snapshot)
                plan.addOutput(folder / pathFromUtf8(a.file),
                               "a snapshot of panel \"" +
                                   printable(patch.instances[static_cast<size_t>(a.instance)].name) + "\" (" +
                                   place(patch, a.place) + ")");
    if (withLog)
        plan.addOutput(folder / kEventLogName, "the event log");
    return plan;
}

} // namespace pmhost
