#pragma once
// The patch's audio inputs, block by block: test signals generated, audio files read a stretch
// at a time. One reader per file, however many inputs take its channels; a file is read only
// as far as the run needs and no further, and memory is the readers' buffers whatever the
// file's length. A file at another rate than the patch's (the patch allows it) is converted as
// it is read, in the same bounded memory. After a file's end its inputs read silence.
//
// Two ways to read:
// - Direct (offline): fill() reads the files itself, kReadFrames frames at a time.
// - Ahead (live): the main thread's readAhead() keeps a ring per file topped up; fill(), on the
//   processing thread, only takes from the rings, allocates nothing and takes no lock. Frames
//   not yet read when a block needs them play as silence and are counted (lateFrames).
//
// Threads: construct on the main thread; fill() on the processing thread; readAhead() on the
// main thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/engine.h"
#include "io/audio_file_reader.h"
#include "io/test_signal.h"
#include "patch/prepared_run.h"
#include "session/frame_ring.h"

namespace pmhost {

class InputFeeds {
public:
    enum class Reading { Direct, Ahead };
    static constexpr int64_t kReadFrames = 16384;

    // Adds an external input to `engine` for each of the patch's audio feeds (in the patch's
    // order) and opens each file once; signals and files go at the run's rate. `runFrames`: how far the run goes (files are not read
    // past it); `aheadFrames`: the size of each file's ring (Ahead). HostError naming the file
    // when one cannot be opened or its buffers cannot be had.
    InputFeeds(const PreparedRun& run, Engine& engine, Reading reading, int64_t runFrames, int64_t aheadFrames = 0);
    ~InputFeeds();
    InputFeeds(const InputFeeds&) = delete;
    InputFeeds& operator=(const InputFeeds&) = delete;

    // Processing thread: the next `frames` samples of every feed into its engine input.
    // Direct: HostError when a file cannot be read. Ahead: never throws, allocates nothing.
    void fill(int32_t frames);
    // Main thread (Ahead): reads each file as far as its ring has room. HostError when a file
    // cannot be read.
    void readAhead();

    // Audio files open, one per file.
    size_t files() const { return streams_.size(); }
    // Direct: every file's data has ended (whatever its header claimed).
    bool filesEnded() const;
    struct FileEnd {
        std::filesystem::path file;
        bool dataEnded = false; // its data ended within the run
        int64_t frames = 0;     // of its data the run took (at the run's rate)
    };
    std::vector<FileEnd> fileEnds() const;
    uint64_t lateFrames() const { return late_.load(std::memory_order_relaxed); }

private:
    struct Stream;
    struct Feed {
        int32_t index = 0;  // the engine's external input
        Stream* stream = nullptr;
        int32_t channel = 0;
        std::optional<io::SignalGenerator> generator;
    };

    void advance(Stream& s, int32_t frames);

    Engine& engine_;
    Reading reading_;
    std::vector<std::unique_ptr<Stream>> streams_;
    std::vector<Feed> feeds_;
    std::atomic<uint64_t> late_{0};
};

} // namespace pmhost
