#pragma once
// Reloading a rebuilt module while a patch plays (pmhost play, on by default; --no-watch turns
// it off).
//
// The run plays private copies of the patch's module files (and their descriptions), in a
// folder of its own: a rebuild may rewrite a module file in place, and a library mapped from a
// file being rewritten can change under the running code. The module files themselves are
// watched. Once a changed file has stayed the same for a moment (a build writes it in
// pieces), it is copied again and loaded beside the running copy, checked against its
// description as pmhost info checks it, and its classes must keep the pins the patch uses (the
// same names, directions and types in the same order; other changes to the description wait
// for the next run). Then:
// - the engine prepares a processor of the new build for every processor instance of the
//   module, and the audio thread adopts them at the start of a block (Engine's replacement);
//   each new one is given every value its old one held;
// - once the audio thread has let go of the old processors, they are released, the module's
//   panels are opened again from the new build in the same windows, with every value they
//   held, and only then is the old library closed.
// A file that does not load or check, or whose processors cannot be opened, may be a build that
// is not finished (a linker can leave the file empty or short for seconds while its size stays
// the same): it is tried again every 250 ms, silently, and a change of the file starts the
// wait over. Only a file still refused 5 s after it last changed is refused for good: the old
// build plays on, the reason is reported and counted. The next change of the file tries again.
//
// Threads: the main (user-interface) thread. Lifetime: built before the engine and the panels
// of the run and destroyed after them (it holds the libraries they use).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/module_library.h"
#include "engine/engine.h"
#include "engine/panel_side.h"
#include "patch/patch.h"

namespace pmhost {

class ModuleReload {
public:
    // Moves `patch` onto private copies of its modules (HostError when a copy cannot be made
    // or loaded). Call before the engine and the panels are built.
    explicit ModuleReload(Patch& patch);
    // Removes the copies.
    ~ModuleReload();
    ModuleReload(const ModuleReload&) = delete;
    ModuleReload& operator=(const ModuleReload&) = delete;

    // Looks at the module files and moves a reload on by a step: finishes a swap the audio
    // thread has made, or starts one for a file that changed and has settled. Returns what
    // happened, for the user (a module reloaded, or why not); nothing most of the time.
    // `repaint` is called with each panel instance opened again from a new build, for its
    // window (may be empty: no windows).
    std::optional<std::string> poll(Engine& engine, PanelSide& panels,
                                    const std::function<void(int32_t instance)>& repaint);

    // Reloads made, and rebuilds refused for good (not those that loaded once finished), so far.
    int reloads() const { return reloads_; }
    int refusals() const { return refusals_; }
    // The folder of the copies.
    const std::filesystem::path& folder() const { return folder_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Stamp {
        bool exists = false;
        std::filesystem::file_time_type moduleTime{};
        uintmax_t moduleSize = 0;
        std::filesystem::file_time_type descriptionTime{};
        uintmax_t descriptionSize = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Watched;

    static Stamp stampOf(const Watched& w);
    std::filesystem::path copyOf(const Watched& w);
    // Loads module `index` again and offers its processors: empty when started, else why not.
    std::string start(size_t index, Engine& engine);
    // Completes a swap the audio thread made: what happened, or empty while it has not.
    std::string finish(Engine& engine, PanelSide& panels, const std::function<void(int32_t instance)>& repaint);
    std::string withOriginalNames(std::string text, const Watched& w, const std::filesystem::path& copy) const;

    Patch& patch_;
    std::filesystem::path folder_;
    std::vector<std::unique_ptr<Watched>> modules_;
    int generation_ = 0;
    // The module whose new processors are on their way to the audio thread, if any.
    std::optional<size_t> swapping_;
    // Builds still open because a panel of theirs could not be opened again.
    std::vector<std::unique_ptr<ModuleLibrary>> kept_;
    int reloads_ = 0;
    int refusals_ = 0;
};

} // namespace pmhost
