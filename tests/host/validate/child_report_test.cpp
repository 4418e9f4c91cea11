// What the parent makes of a child's report file and error output.

#include <gtest/gtest.h>

#include "validate/test_runner.h"
#include "validate/test_context.h"

using namespace pmhost::validate;

// Of the two fail lines, only the first one's text becomes the detail, yet lastStep is "later",
// the last step line in the report, even though it follows that failure.
TEST(ChildReport, TheMostSevereFindingWinsAndItsFirstDetailIsKept)
{
    const ChildReport r = readChildReport("step load A.pmx\nwarn slow\nfail first\nstep later\nfail second\nwarn again\n"
                                          "note fine\ndone \n");
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.outcome.result, Result::Failed);
    EXPECT_EQ(r.outcome.detail, "first");
    EXPECT_EQ(r.outcome.lastStep, "later");

    // With no warn or fail line, the result is Passed and the note's text is the detail.
    const ChildReport passed = readChildReport("step one\nnote 3 pins accepted\ndone \n");
    EXPECT_EQ(passed.outcome.result, Result::Passed);
    EXPECT_EQ(passed.outcome.detail, "3 pins accepted");

    // A report with no done line counts as not finished.
    EXPECT_FALSE(readChildReport("step cut short\n").finished);
}

TEST(ChildReport, ACrashNamesItsStepAndTheAssertionWithItsPin)
{
    // The detail is built from the signal, then the last step in quotes, then the assertion line
    // cut before ", file", then the "at pin index" line that follows it.
    const Outcome o = crashOutcome(
        "signal 6 (Aborted)", "step load X.pmx\nstep bool true to pin 1 \"gate\" (X.xml:5)\n",
        "some output\nAssertion failed: size == sizeof(T) && \"check pin datatype matches XML\", file /src/mp_audio_pins.h, "
        "line 110\n  at pin index 1\nmore\n");
    EXPECT_EQ(o.result, Result::Crashed);
    EXPECT_EQ(o.detail, "signal 6 (Aborted) during \"bool true to pin 1 \"gate\" (X.xml:5)\": Assertion failed: size == "
                        "sizeof(T) && \"check pin datatype matches XML\" at pin index 1");

    // Without an assertion, the last line of the error output; without a step, none is named.
    EXPECT_EQ(crashOutcome("exception 0xC0000005", "", "first\nlast words\n\n").detail,
              "exception 0xC0000005: last words");
}
