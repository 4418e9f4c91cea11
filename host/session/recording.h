#pragma once
// A run's recorded outputs: one WAV file per [[record]], its pins interleaved in the order
// given, in the record's sample format, written through the writer's buffers (io/wav_file.h);
// and each pin's activity for the summary.
//
// Offline, files are written under temporary names and appear whole at close(), or not at all
// (a run that fails, or a Recording destroyed without close()). Live, files grow under their
// own names and flush() keeps their headers current, so a take cut off at any moment reads as
// what it holds.
//
// Threads: one thread (the offline run's, or a live run's main thread).

#include <cstdint>
#include <filesystem>
#include <vector>

#include "io/wav_file.h"
#include "patch/patch.h"
#include "session/output_activity.h"

namespace pmhost {

// The recorded pins of every [[record]] of the patch, record after record.
std::vector<PinRef> recordedPins(const Patch& patch);

// Refuses, before a run starts, a run of `frames` frames that would make a recorded file
// larger than a WAV file holds (HostError naming the file, its size and what to change).
void checkRecordingLength(const Patch& patch, int64_t frames);

class Recording {
public:
    // Opens every file of the patch's records in `folder` (created if missing). HostError
    // naming the file that cannot be written, or whose name is taken by something that is not a
    // file (a folder, say), before anything is written.
    Recording(const Patch& patch, const std::filesystem::path& folder, int32_t sampleRate, io::WriteMode mode);

    // The pins write() takes, in order (recordedPins).
    const std::vector<PinRef>& pins() const { return pins_; }

    // `frames` samples of each pin, pinSamples[i] for pins()[i], starting at sample `position`.
    void write(const float* const* pinSamples, int32_t frames, int64_t position);
    // Growing files: what is buffered to the files and their headers current.
    void flush();
    // Finishes every file, then renames whole files into place, each added to `placed` as it
    // is (so that a failure part way still tells what stands); returns them in record order.
    std::vector<std::filesystem::path> close(std::vector<std::filesystem::path>* placed = nullptr);

    const std::vector<OutputActivity>& activity() const { return activity_; }
    // Files of an integer format and the NaN samples written to each as 0 (those with any).
    std::vector<std::pair<std::filesystem::path, int64_t>> notANumber() const;

private:
    std::filesystem::path folder_;
    std::vector<PinRef> pins_;
    std::vector<io::WavWriter> writers_;
    std::vector<OutputActivity> activity_;  // per pin
};

} // namespace pmhost
