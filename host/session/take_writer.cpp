/*
 * Turns a patch's records into output files and is the only writer of them during a run.
 * recordedPins() flattens every record's pins into one list, checkRecordingLength() refuses a
 * length no file can hold, and TakeWriter keeps one WavWriter per record beside one OutputActivity
 * per pin. All three follow the same record-then-pin order, which write() relies on when it hands
 * each writer its run of channel pointers. close() finishes every writer before it commits any.
 */
#include "session/take_writer.h"

#include "core/host_error.h"
#include "core/text.h"
#include "io/audio_file_type.h"

namespace pmhost {

// Record after record, each record's pins in its own order, so index i is the same pin in pins_,
// activity_ and write()'s pinSamples.
std::vector<PinRef> recordedPins(const Patch& patch)
{
    std::vector<PinRef> pins;
    for (const RecordedOutput& r : patch.outputs)
        pins.insert(pins.end(), r.from.begin(), r.from.end());
    return pins;
}

// Every record is checked for a usable name and format first, then for size; the first record that
// fails throws, naming the patch file, the record's line and its file name.
void checkRecordingLength(const Patch& patch, int64_t frames)
{
    for (const RecordedOutput& r : patch.outputs) {
        const std::string where = patch.file.string() + ":" + std::to_string(r.place.line) + ": \"" + r.file + "\": ";
        if (const std::string problem = io::writeProblem(pathFromUtf8(r.file), r.format); !problem.empty())
            throw HostError(where + problem);
        const auto channels = static_cast<int32_t>(r.from.size());
        // The most frames depend on the file's name, its channel count and the sample format.
        const int64_t most = io::WavWriter::maxFrames(pathFromUtf8(r.file), channels, r.format);
        if (frames > most)
            throw HostError(where + std::to_string(frames) + " samples of " + std::to_string(channels) +
                            (channels == 1 ? " channel of " : " channels of ") + io::sampleFormatName(r.format) +
                            " are more than a WAV or AIFF file holds (" + std::to_string(most) +
                            " samples, 4 GiB): name the file .rf64 or .w64, shorten the run, record fewer "
                            "channels to the file or choose a smaller format");
    }
}

TakeWriter::TakeWriter(const Patch& patch, const std::filesystem::path& folder, int32_t sampleRate, io::WriteMode mode)
    : folder_(folder), pins_(recordedPins(patch))
{
    // With no records nothing is created or opened, and pins_ is left empty.
    if (patch.outputs.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw HostError(folder.string() + ": cannot create the output folder (" + ec.message() + ")");
    // All names are checked before any writer opens, so a folder in the way fails before a single
    // file is created.
    for (const RecordedOutput& r : patch.outputs) {
        const std::filesystem::path file = folder / pathFromUtf8(r.file);
        // When the status cannot be read, the name is left to the writer to report.
        const std::filesystem::file_status status = std::filesystem::status(file, ec);
        if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
            throw HostError(file.string() + ": cannot record here: the name is taken by something other than a file");
    }
    for (const RecordedOutput& r : patch.outputs) {
        // One writer per record, with one channel per pin of that record.
        writers_.emplace_back(folder / pathFromUtf8(r.file), sampleRate, static_cast<int32_t>(r.from.size()), r.format, mode, r.dither);
        for (const PinRef& pin : r.from) {
            OutputActivity a;
            a.pin = patch.pinName(pin);
            a.file = r.file;
            activity_.push_back(std::move(a));
        }
    }
}

// Each writer takes its channels' pointers starting at pin, and pin moves on by its channel count,
// so pinSamples must follow pins() exactly.
void TakeWriter::write(const float* const* pinSamples, int32_t frames, int64_t position)
{
    size_t pin = 0;
    for (io::WavWriter& w : writers_) {
        w.writeChannels(pinSamples + pin, frames);
        for (int32_t c = 0; c < w.channels(); ++c, ++pin)
            activity_[pin].note(pinSamples[pin], frames, position);
    }
}

std::vector<std::pair<std::filesystem::path, int64_t>> TakeWriter::notANumber() const
{
    std::vector<std::pair<std::filesystem::path, int64_t>> files;
    for (const io::WavWriter& w : writers_)
        if (w.notANumber() > 0)
            files.emplace_back(w.file(), w.notANumber());
    return files;
}

void TakeWriter::flush()
{
    for (io::WavWriter& w : writers_)
        w.flush();
}

// Every file is finished before any is committed, so a failure while finishing leaves nothing
// renamed.
std::vector<std::filesystem::path> TakeWriter::close(std::vector<std::filesystem::path>* placed)
{
    for (io::WavWriter& w : writers_)
        w.finish();
    std::vector<std::filesystem::path> files;
    for (io::WavWriter& w : writers_) {
        w.commit();
        files.push_back(w.file());
        if (placed)
            placed->push_back(w.file());
    }
    return files;
}

} // namespace pmhost
