// pmhost run: the shipped processors run offline from their descriptions, and every bad
// argument is refused with a message naming what is wrong.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "audio/run_bounds.h"
#include "core/host_error.h"
#include "module_paths.h"
#include "commands/run_command.h"

using pmhost::RunRequest;
using testing::HasSubstr;

namespace {

// The request is taken by value so callers can reuse and change their own copy. A HostError from
// the run is not caught here and reaches the caller's try block.
std::string run(RunRequest request)
{
    std::ostringstream out;
    pmhost::runProcessor(request, out);
    return out.str();
}

TEST(RunCommand, SieveletRoutesTheToneByChannelAtTheEventSamples)
{
    RunRequest r;
    r.module = pmtest::builtModule("Sievelet");
    r.frames = 512;
    r.signals = {"audioIn=sine:440"};
    // Channel 2 at 100 (inside the second block), channel 4 at 300, channel 6 (silences all) at 400.
    r.events = {"100:midiIn=midi:91 3C 64", "300:midiIn=midi:93 3C 64", "400:midiIn=midi:95 3C 64"};
    // Events take the form TIME:name=value. A MIDI value is written as hex bytes after "midi:".
    const std::string out = run(r);
    // The report counts heap allocations made while processing, and the router must make none.
    EXPECT_THAT(out, HasSubstr("0 heap allocations inside process"));
    EXPECT_THAT(out, HasSubstr("audioOut1: signal at samples 0-99 (peak 0.5)"));
    EXPECT_THAT(out, HasSubstr("audioOut2: signal at samples 100-299 (peak 0.5)"));
    // No event selects channel 3, so its output never carries the tone.
    EXPECT_THAT(out, HasSubstr("audioOut3: silent"));
    // Output 4 stops at 399 because the channel-6 event at 400 silences every output.
    EXPECT_THAT(out, HasSubstr("audioOut4: signal at samples 300-399 (peak 0.5)"));
}

TEST(RunCommand, OrbelleReportsItsValuesAndNotesAtTheirSamples)
{
    RunRequest r;
    r.module = pmtest::builtModule("Orbelle");
    r.frames = 256;
    r.events = {"10:noteGate=true", "20:mirrorIn=true", "200:noteGate=false"};
    const std::string out = run(r);
    // Sample 0 reports mirrorOut's starting value. The gate's rise at 10 and its fall at 200
    // appear as a note-on and a note-off at exactly those samples.
    EXPECT_THAT(out, HasSubstr("  sample 0: mirrorOut = false\n"
                               "  sample 10: midiOut = 90 3C 64\n"
                               "  sample 20: mirrorOut = true\n"
                               "  sample 200: midiOut = 80 3C 64\n"));
}

TEST(RunCommand, BadArgumentsAreNamed)
{
    struct Case {
        std::vector<std::string> events;
        std::vector<std::string> signals;
        std::string identifier;
        std::string expected;
    };
    for (const Case& c : {
             Case{{"10:nothing=1"}, {}, "", "has no pin \"nothing\""},
             Case{{"10:noteGate=maybe"}, {}, "", "\"maybe\" is not true, false, 1 or 0"},
             Case{{"10:midiChannel=1.5"}, {}, "", "is not a 32-bit integer"},
             Case{{"10:mirrorOut=true"}, {}, "", "\"mirrorOut\" is an output"},
             Case{{"noteGate=true"}, {}, "", "expected TIME:name=value"},
             Case{{"-1:noteGate=true"}, {}, "", "the time must be a whole sample from 0 to 99"},
             Case{{"100:noteGate=true"}, {}, "", "the time must be a whole sample from 0 to 99"},
             Case{{"5:midiOut=midi:90"}, {}, "", "\"midiOut\" is an output"},
             Case{{}, {"noteGate=sine:440"}, "", "is not an audio input"},
             Case{{}, {}, "Nope", "describes no processor \"Nope\""},
         }) {
        RunRequest r;
        r.module = pmtest::builtModule("Orbelle");
        // With 100 frames the valid event times are 0 to 99, so both -1 and 100 are out of range.
        r.frames = 100;
        r.events = c.events;
        r.signals = c.signals;
        r.identifier = c.identifier;
        try {
            run(r);
            ADD_FAILURE() << "no error for " << c.expected;
        } catch (const pmhost::HostError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.expected));
        }
    }
}

TEST(RunCommand, MidiBytesMustBeHex)
{
    RunRequest r;
    r.module = pmtest::builtModule("Sievelet");
    r.frames = 64;
    // The cases are a single hex digit, non-hex letters, no bytes at all, and a value without the
    // "midi:" prefix.
    for (const std::string bad : {"0:midiIn=midi:9", "0:midiIn=midi:ZZ", "0:midiIn=midi:", "0:midiIn=90"}) {
        r.events = {bad};
        EXPECT_THROW(run(r), pmhost::HostError) << bad;
    }
}

TEST(RunCommand, RunBoundsAreRefusedWithTheLimit)
{
    struct Case {
        // The count is 64-bit, so a value past 2147483647 reaches the check rather than wrapping
        // first.
        int64_t frames;
        int32_t block;
        int32_t rate;
        std::string expected;
    };
    for (const Case& c : {
             // The limits shown are 2147483647 samples, a block of 1 to 65536, and a rate of 1000
             // to 768000 Hz. Each error message carries the value it rejected.
             Case{-1, 64, 48000, "the sample count cannot be negative"},
             Case{1000000000000, 64, 48000, "a run of 1000000000000 samples is longer than the 2147483647"},
             Case{100, 0, 48000, "block size 0 is outside 1 to 65536"},
             Case{100, 65537, 48000, "block size 65537 is outside 1 to 65536"},
             Case{100, 64, 0, "sample rate 0 is outside 1000 to 768000 Hz"},
             Case{100, 64, -48000, "sample rate -48000 is outside"},
             Case{100, 64, 2000000000, "sample rate 2000000000 is outside"},
         }) {
        RunRequest r;
        r.module = pmtest::builtModule("Sievelet");
        r.frames = c.frames;
        r.blockSize = c.block;
        r.sampleRate = c.rate;
        try {
            run(r);
            ADD_FAILURE() << "no error for " << c.expected;
        } catch (const pmhost::HostError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.expected));
        }
    }
}

TEST(RunCommand, ProgressIsReportedOncePerIntervalAndNotForShortRuns)
{
    std::ostringstream every;
    // A zero interval lets every update print. The percentage is truncated, not rounded: 1200 of
    // 4800 gives 25%, and 4799 of 4800, which is 99.98%, prints as 99%.
    pmhost::RunProgress progress(4800, &every, std::chrono::steady_clock::duration::zero());
    progress.update(1200);
    progress.update(4799);
    EXPECT_EQ(every.str(), "pmhost: 1200 of 4800 samples (25%)\n"
                           "pmhost: 4799 of 4800 samples (99%)\n");

    // A run shorter than the interval says nothing.
    std::ostringstream progressOut;
    RunRequest r;
    r.module = pmtest::builtModule("Sievelet");
    r.frames = 256;
    // A stream is given, so silence here comes from the run being shorter than the interval, not
    // from a missing stream.
    r.progress = &progressOut;
    run(r);
    EXPECT_EQ(progressOut.str(), "");
}

TEST(RunCommand, AValueOutsideTheDescribedRangeIsNamedAndStillSent)
{
    RunRequest r;
    r.module = pmtest::builtModule("Orbelle");
    r.frames = 64;
    // Out-of-range values only add a note; they are still sent. A value of 127 is inside 0 to 127,
    // so it gets no note.
    r.events = {"0:midiChannel=17", "1:noteNumber=-1", "2:noteNumber=127", "3:noteGate=true"};
    const std::string out = run(r);
    EXPECT_THAT(out, HasSubstr("note: event \"0:midiChannel=17\": midiChannel = 17 lies outside the described "
                               "range 1 to 16\n"));
    EXPECT_THAT(out, HasSubstr("note: event \"1:noteNumber=-1\": noteNumber = -1 lies outside the described "
                               "range 0 to 127\n"));
    EXPECT_THAT(out, testing::Not(HasSubstr("\"2:noteNumber=127\"")));
    // The processor got channel 17 all the same: what it does with it is its own affair.
    EXPECT_THAT(out, HasSubstr("sample 3: midiOut = "));
}

// A run checks the module against its description as info does: a described pin the processor
// does not have is refused with the description's line, before anything runs.
TEST(RunCommand, ADescriptionThatDisagreesWithTheModuleIsRefused)
{
    // The directory name is hashed from the working directory, so runs started from different
    // build directories do not share it.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("pm_run_disagrees_" + std::to_string(std::hash<std::string>{}(std::filesystem::current_path().string())));
    // Leftovers from an earlier aborted run are cleared first, because copy_file fails when the
    // target already exists.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(pmtest::builtModule("Orbelle"), dir / "Orbelle.pmx");
    // The description is the module's path with .xml in place of .pmx.
    std::ifstream in(pmtest::builtModule("Orbelle").replace_extension(".xml"));
    std::string xml(std::istreambuf_iterator<char>(in), {});
    const std::string last = "max=\"127\"/>\n";
    // find returns the first line that ends with max="127"/>, and the ghost pin is inserted right
    // after that line.
    const size_t at = xml.find(last);
    ASSERT_NE(at, std::string::npos);
    xml.insert(at + last.size(), "    <pin index=\"6\" name=\"ghost\" direction=\"in\" type=\"bool\"/>\n");
    std::ofstream(dir / "Orbelle.xml") << xml;
    const int ghostLine = 1 + int(std::count(xml.begin(), xml.begin() + long(at + last.size()), '\n'));

    RunRequest r;
    r.module = dir / "Orbelle.pmx";
    r.frames = 64;
    try {
        run(r);
        ADD_FAILURE() << "ran against a description with a pin the processor lacks";
    } catch (const pmhost::HostError& e) {
        // The error must report the mismatch before any processing, and must quote the description
        // file and line of the pin the processor lacks.
        EXPECT_THAT(e.what(), HasSubstr("disagrees with its description"));
        EXPECT_THAT(e.what(), HasSubstr("Orbelle.xml:" + std::to_string(ghostLine) +
                                        ": pin 6 \"ghost\" is not a pin of processor \"Orbelle\""));
    }
    std::filesystem::remove_all(dir);
}

} // namespace
