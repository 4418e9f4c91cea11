// pmhost run: the shipped processors run offline from their descriptions, and every bad
// argument is refused with a message naming what is wrong.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "core/host_error.h"
#include "module_paths.h"
#include "commands/run_command.h"

using pmhost::RunRequest;
using testing::HasSubstr;

namespace {

// Returns everything runProcessor writes for the request; a HostError it throws passes straight to
// the caller, which the error tests rely on.
std::string run(RunRequest request)
{
    std::ostringstream out;
    pmhost::runProcessor(request, out);
    return out.str();
}

// Each audio output carries the tone from its event's sample up to the next event's, so audioOut3,
// whose channel gets no event, stays silent.
TEST(RunCommand, SieveletRoutesTheToneByChannelAtTheEventSamples)
{
    RunRequest r;
    r.module = pmtest::builtModule("Sievelet");
    r.frames = 512;
    r.signals = {"audioIn=sine:440"};
    // Channel 2 at 100 (inside the second block), channel 4 at 300, channel 6 (silences all) at 400.
    r.events = {"100:midiIn=midi:91 3C 64", "300:midiIn=midi:93 3C 64", "400:midiIn=midi:95 3C 64"};
    const std::string out = run(r);
    // The run's report must show that processing made no heap allocation.
    EXPECT_THAT(out, HasSubstr("0 heap allocations inside process"));
    EXPECT_THAT(out, HasSubstr("audioOut1: signal at samples 0-99 (peak 0.5)"));
    EXPECT_THAT(out, HasSubstr("audioOut2: signal at samples 100-299 (peak 0.5)"));
    EXPECT_THAT(out, HasSubstr("audioOut3: silent"));
    EXPECT_THAT(out, HasSubstr("audioOut4: signal at samples 300-399 (peak 0.5)"));
}

// The expected report lists changes in sample order: the note gate gives a note-on (90 3C 64) at
// 10 and its note-off (80 3C 64) at 200, and mirrorOut follows mirrorIn.
TEST(RunCommand, OrbelleReportsItsValuesAndNotesAtTheirSamples)
{
    RunRequest r;
    r.module = pmtest::builtModule("Orbelle");
    r.frames = 256;
    r.events = {"10:noteGate=true", "20:mirrorIn=true", "200:noteGate=false"};
    const std::string out = run(r);
    EXPECT_THAT(out, HasSubstr("  sample 0: mirrorOut = false\n"
                               "  sample 10: midiOut = 90 3C 64\n"
                               "  sample 20: mirrorOut = true\n"
                               "  sample 200: midiOut = 80 3C 64\n"));
}

// Every case runs Orbelle for 100 frames and must throw a HostError whose message holds the
// expected words; an empty identifier keeps the module's own processor.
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
        // With 100 frames the only valid event times are 0 to 99, which the cases at -1 and 100
        // test from both sides.
        r.frames = 100;
        r.events = c.events;
        r.signals = c.signals;
        r.identifier = c.identifier;
        try {
            run(r);
            // Reached only when the run throws nothing; any exception other than HostError fails
            // the test by escaping.
            ADD_FAILURE() << "no error for " << c.expected;
        } catch (const pmhost::HostError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.expected));
        }
    }
}

// An odd nibble, letters that are not hex, an empty byte list and a value without the midi: prefix
// must each be refused.
TEST(RunCommand, MidiBytesMustBeHex)
{
    RunRequest r;
    r.module = pmtest::builtModule("Sievelet");
    r.frames = 64;
    for (const std::string bad : {"0:midiIn=midi:9", "0:midiIn=midi:ZZ", "0:midiIn=midi:", "0:midiIn=90"}) {
        r.events = {bad};
        EXPECT_THROW(run(r), pmhost::HostError) << bad;
    }
}

} // namespace
