#include "live/module_reload.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "core/host_error.h"
#include "core/text.h"
#include "description/described_module.h"

namespace pmhost {

namespace {

// How long a changed file must stay the same before it is loaded.
constexpr auto kSettle = std::chrono::milliseconds(250);
// A file that has stopped changing but does not load or check yet may still be half written (a
// linker can leave it empty or short for seconds): it is tried again this often, and reported
// only when it is still refused this long after it last changed.
constexpr auto kRetry = std::chrono::milliseconds(250);
constexpr auto kGiveUp = std::chrono::seconds(5);

// Whether `fresh` keeps the pins `running` has, for the patch's instances; else why not.
std::string pinsDiffer(const PluginDescription& running, const PluginDescription* fresh)
{
    if (!fresh)
        return "class \"" + running.identifier + "\" is no longer described";
    if (fresh->pins.size() != running.pins.size())
        return "class \"" + running.identifier + "\" now has " + std::to_string(fresh->pins.size()) + " pins, not " +
               std::to_string(running.pins.size());
    for (size_t i = 0; i < running.pins.size(); ++i) {
        const PinDescription& a = running.pins[i];
        const PinDescription& b = fresh->pins[i];
        if (a.name != b.name || a.direction != b.direction || a.type != b.type)
            return "class \"" + running.identifier + "\": pin " + std::to_string(i) + " is now \"" + b.name + "\" (" +
                   pinDirectionName(b.direction) + " " + pinTypeName(b.type) + "), was \"" + a.name + "\" (" +
                   pinDirectionName(a.direction) + " " + pinTypeName(a.type) + ")";
    }
    return {};
}

void copyFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        throw HostError(from.string() + ": cannot copy it to " + to.string() + " (" + ec.message() + ")");
}

} // namespace

struct ModuleReload::Watched {
    size_t index = 0;                   // in the patch's modules
    std::filesystem::path file;         // the module file the patch names
    std::filesystem::path description;  // beside it
    // The module the patch plays: shared with the patch; its library is exchanged for the new
    // build's once the old one is let go of. Its description stays (the pins are the same).
    std::shared_ptr<DescribedModule> playing;
    std::filesystem::path copy;         // the file `playing` was loaded from
    Stamp seen;                         // the files as last loaded, or as last refused
    Stamp changed;                      // as last looked at, while they change
    Clock::time_point changedAt{};
    Clock::time_point retryAt{};        // the next try of a file refused while it may be half written
    // A swap under way: the new build and the file it came from.
    std::unique_ptr<ModuleLibrary> incoming;
    std::filesystem::path incomingCopy;
};

namespace {

#if defined(_WIN32)
// Windows keeps a loaded library's file from being removed, so a run cannot remove its own copies
// at its end (the patch still holds them); the next run removes the folders of runs that are
// over, told by their process ids.
void removeFinishedRunsCopies(const std::filesystem::path& temp)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(temp, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("pmhost-play-", 0) != 0)
            continue;
        const std::string id = name.substr(12);
        if (id.empty() || id.size() > 9 || id.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto pid = static_cast<DWORD>(std::stoul(id));
        if (pid == static_cast<DWORD>(getpid()))
            continue;
        if (const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
            DWORD code = 0;
            const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
            CloseHandle(process);
            if (running)
                continue;
        }
        std::filesystem::remove_all(entry.path(), ec);
    }
}
#endif

} // namespace

ModuleReload::ModuleReload(Patch& patch) : patch_(patch)
{
#if defined(_WIN32)
    removeFinishedRunsCopies(std::filesystem::temp_directory_path());
#endif
    folder_ = std::filesystem::temp_directory_path() / ("pmhost-play-" + std::to_string(getpid()));
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    std::filesystem::create_directories(folder_, ec);
    if (ec)
        throw HostError(folder_.string() + ": cannot make the folder for the copies of the modules (" + ec.message() +
                        "); --no-watch plays the module files themselves");
    for (size_t m = 0; m < patch_.modules.size(); ++m) {
        PatchModule& module = patch_.modules[m];
        auto w = std::make_unique<Watched>();
        w->index = m;
        w->file = module.file;
        w->description = descriptionFileFor(module.file);
        w->seen = stampOf(*w);
        w->changed = w->seen;
        w->copy = copyOf(*w);
        auto playing = std::make_shared<DescribedModule>();
        playing->library = ModuleLibrary::load(w->copy);
        playing->description = module.loaded->description;
        // The instances' classes, in the copy of the description.
        for (PatchInstance& inst : patch_.instances) {
            if (inst.module != static_cast<int32_t>(m))
                continue;
            const auto at = static_cast<size_t>(inst.plugin - module.loaded->description.plugins.data());
            inst.plugin = &playing->description.plugins[at];
        }
        w->playing = playing;
        module.loaded = std::move(playing);
        modules_.push_back(std::move(w));
    }
}

ModuleReload::~ModuleReload()
{
    // The libraries stay with the patch; a copy that is mapped may go from its folder.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

ModuleReload::Stamp ModuleReload::stampOf(const Watched& w)
{
    Stamp s;
    std::error_code ec;
    s.moduleTime = std::filesystem::last_write_time(w.file, ec);
    if (ec)
        return s;
    s.moduleSize = std::filesystem::file_size(w.file, ec);
    if (ec)
        return s;
    s.descriptionTime = std::filesystem::last_write_time(w.description, ec);
    if (ec)
        return s;
    s.descriptionSize = std::filesystem::file_size(w.description, ec);
    if (ec)
        return s;
    s.exists = true;
    return s;
}

std::filesystem::path ModuleReload::copyOf(const Watched& w)
{
    // A name of its own for each copy: the loader takes a file it has open already for the
    // same library.
    const std::string stem = std::to_string(++generation_) + "-" + w.file.stem().string();
    const std::filesystem::path copy = folder_ / pathFromUtf8(stem + w.file.extension().string());
    copyFile(w.file, copy);
    copyFile(w.description, descriptionFileFor(copy));
    return copy;
}

std::string ModuleReload::withOriginalNames(std::string text, const Watched& w, const std::filesystem::path& copy) const
{
    const auto replace = [&](const std::string& from, const std::string& to) {
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
    };
    replace(descriptionFileFor(copy).string(), w.description.string());
    replace(copy.string(), w.file.string());
    return text;
}

std::optional<std::string> ModuleReload::poll(Engine& engine, PanelSide& panels,
                                              const std::function<void(int32_t)>& repaint)
{
    if (swapping_) {
        std::string done = finish(engine, panels, repaint);
        if (done.empty())
            return std::nullopt;
        return done;
    }
    const auto now = Clock::now();
    for (size_t i = 0; i < modules_.size(); ++i) {
        Watched& w = *modules_[i];
        const Stamp stamp = stampOf(w);
        if (stamp != w.changed) {
            w.changed = stamp;
            w.changedAt = now;
            w.retryAt = {};
            continue;
        }
        // Missing (a build between removing and writing it), unchanged, still settling, or
        // refused a moment ago.
        if (!stamp.exists || stamp == w.seen || now - w.changedAt < kSettle || now < w.retryAt)
            continue;
        std::string refused = start(i, engine);
        if (refused.empty()) {
            w.seen = stamp;
            return std::nullopt;
        }
        if (now - w.changedAt < kGiveUp) {
            w.retryAt = now + kRetry;
            continue;
        }
        // Still refused long after the build stopped writing it: broken, not unfinished.
        w.seen = stamp;
        ++refusals_;
        return refused;
    }
    return std::nullopt;
}

std::string ModuleReload::start(size_t index, Engine& engine)
{
    Watched& w = *modules_[index];
    const PatchModule& module = patch_.modules[w.index];
    const std::string name = "module \"" + module.name + "\" (" + w.file.string() + ")";
    std::filesystem::path copy;
    try {
        copy = copyOf(w);
        DescribedModule fresh = loadDescribedModule(copy);
        checkDescribedModule(fresh);
        for (const PatchInstance& inst : patch_.instances) {
            if (inst.module != static_cast<int32_t>(w.index))
                continue;
            const std::string why = pinsDiffer(*inst.plugin, fresh.description.find(inst.plugin->identifier, inst.kind));
            if (!why.empty())
                throw HostError(why + ": restart the run to play the new pins");
        }
        std::unique_ptr<Engine::ProcessorSet> set = engine.prepareReplacement(static_cast<int32_t>(w.index), *fresh.library);
        if (!engine.offerReplacement(set))
            throw HostError("an earlier replacement is still on its way");
        w.incoming = std::move(fresh.library);
        w.incomingCopy = copy;
        swapping_ = index;
        return {};
    } catch (const std::exception& e) {
        std::error_code ec;
        if (!copy.empty()) {
            std::filesystem::remove(copy, ec);
            std::filesystem::remove(descriptionFileFor(copy), ec);
        }
        return name + " not reloaded, the old build plays on: " + withOriginalNames(e.what(), w, copy);
    }
}

std::string ModuleReload::finish(Engine& engine, PanelSide& panels, const std::function<void(int32_t)>& repaint)
{
    int64_t adoptedAt = 0;
    std::unique_ptr<Engine::ProcessorSet> old = engine.takeReplaced(&adoptedAt);
    if (!old)
        return {};
    // The audio thread plays the new processors and has let go of the old ones.
    old.reset();
    Watched& w = *modules_[*swapping_];
    swapping_.reset();
    const PatchModule& module = patch_.modules[w.index];
    std::string report = "module \"" + module.name + "\" reloaded from " + w.file.string() + " at sample " +
                         std::to_string(adoptedAt);
    // Its panels, from the new build, in the same windows.
    std::string stale;
    for (size_t i = 0; i < patch_.instances.size(); ++i) {
        const PatchInstance& inst = patch_.instances[i];
        if (inst.module != static_cast<int32_t>(w.index) || !inst.isPanel())
            continue;
        try {
            panels.reopen(static_cast<int32_t>(i), *w.incoming);
        } catch (const std::exception& e) {
            stale += "; panel " + withOriginalNames(e.what(), w, w.incomingCopy) + " (it stays as it was)";
        }
        if (repaint)
            repaint(static_cast<int32_t>(i));
    }
    if (!stale.empty()) {
        // A panel of the old build is still open: its library stays, beside the new one.
        ++reloads_;
        w.playing->library.swap(w.incoming);
        kept_.push_back(std::move(w.incoming));
        w.copy = w.incomingCopy;
        return report + stale;
    }
    // Nothing of the old build is left: its library goes.
    w.playing->library.swap(w.incoming);
    w.incoming.reset();
    std::error_code ec;
    std::filesystem::remove(w.copy, ec);
    std::filesystem::remove(descriptionFileFor(w.copy), ec);
    w.copy = w.incomingCopy;
    ++reloads_;
    return report;
}

} // namespace pmhost
