// The registry and the factory, seen through the host library exactly as the real host sees
// them: the test module registers classes that exercise each rule.

#include <gtest/gtest.h>

#include "counting_host.h"
#include "core/host_error.h"
#include "core/module_library.h"
#include "module_paths.h"
#include "testkit_api.h"

using namespace pmhost;
using pmtest::CountingHost;

namespace {

pmhost::abi::Guid identityIid()
{
    pmhost::abi::Guid g;
    std::memcpy(g.bytes, testkit::kIdentityIid, 16);
    return g;
}

Ref<testkit::IIdentity> identity(const Ref<pmhost::abi::IMpUnknown>& object)
{
    return object.query<testkit::IIdentity>(identityIid());
}

class FactoryTest : public testing::Test {
protected:
    void SetUp() override { lib = ModuleLibrary::load(pmtest::testModule("TestKit")); }
    std::unique_ptr<ModuleLibrary> lib;
};

// The factory is not reference counted: addRef and release both answer 1 on every call, so no
// release can ever destroy it and the fixture never owes it a release.
TEST_F(FactoryTest, GetFactoryReturnsTheSameUncountedObject)
{
    void* sym = nullptr;
    ASSERT_NE(lib->factory2(), nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lib->factory()->addRef(), 1);
        EXPECT_EQ(lib->factory()->release(), 1);
    }
    // The factory answers its three interfaces with one pointer.
    for (const pmhost::abi::Guid& iid : {pmhost::abi::kIMpFactory2, pmhost::abi::kIMpFactory, pmhost::abi::kIMpUnknown}) {
        EXPECT_EQ(lib->factory()->queryInterface(iid, &sym), 0);
        EXPECT_EQ(sym, lib->factory());
    }
    // A second load of the same file maps the same library: same factory.
    auto again = ModuleLibrary::load(pmtest::testModule("TestKit"));
    EXPECT_EQ(again->factory(), lib->factory());
}

// Each pass flips the lowest bit of one of the sixteen bytes of a known identifier, so a match
// that compared only part of the identifier would answer one of these queries.
TEST_F(FactoryTest, QueryWithOneByteChangedIsNotSupported)
{
    for (int byte = 0; byte < 16; ++byte) {
        pmhost::abi::Guid iid = pmhost::abi::kIMpFactory2;
        iid.bytes[byte] ^= 0x01;
        // The out pointer starts non-null so the check after the call proves that a refused query
        // writes nullptr rather than leaving the old value.
        void* out = reinterpret_cast<void*>(1);
        // -2 is the "not supported" answer, the same code an unknown class key gets below.
        EXPECT_EQ(lib->factory()->queryInterface(iid, &out), -2) << "byte " << byte;
        EXPECT_EQ(out, nullptr);
    }
}

// A class key is the pair of identifier and kind, so "Dual" under kind 0 and under kind 2 are two
// separate registrations producing objects of different classes.
TEST_F(FactoryTest, SameIdentifierUnderTwoKindsCreatesTwoClasses)
{
    auto processor = identity(lib->createOrThrow(u"Dual", 0));
    auto panel = identity(lib->createOrThrow(u"Dual", 2));
    ASSERT_TRUE(processor && panel);
    EXPECT_EQ(processor->classTag(), testkit::kProcessorLike);
    EXPECT_EQ(panel->classTag(), testkit::kPanelLike);
}

// Lookup is exact: it does not fold case, trim spaces, match a prefix or fall back to another
// kind, and "NoCreator" is expected to be refused in the same way.
TEST_F(FactoryTest, UnknownKeysAreNotSupported)
{
    struct Case {
        std::u16string id;
        int32_t kind;
    };
    for (const Case& c : {Case{u"dual", 0}, Case{u"DUAL", 2}, Case{u"Dual", 1}, Case{u"Dua", 0},
                          Case{u"Dual ", 0}, Case{u"", 0}, Case{u"NoCreator", 0}}) {
        for (bool attach : {false, true}) {
            // Both creation paths go through the same lookup, so each bad key is tried with and
            // without attaching; attaching with a null host must still report -2 rather than fail
            // some other way.
            CreateResult r = attach ? lib->createAndAttach(c.id, c.kind, nullptr) : lib->create(c.id, c.kind);
            EXPECT_EQ(r.code, -2) << narrow(c.id) << " kind " << c.kind;
            EXPECT_FALSE(r.object);
        }
    }
    // createOrThrow turns the non-zero result of the same lookup into a HostError.
    EXPECT_THROW(lib->createOrThrow(u"dual", 0), HostError);
}

#if defined(NDEBUG)
// Which of two registrations under one key runs first depends on the platform's order of
// static initialisation: neither class is made, on every platform alike, and the answer (-1)
// differs from that for a key never registered (-2).
TEST(FactoryRegistry, SecondRegistrationRefusesTheKeyInAnOptimisedBuild)
{
    auto lib = ModuleLibrary::load(pmtest::testModule("TestKitDuplicate"));
    for (const bool attach : {false, true}) {
        CountingHost host;
        CreateResult r = attach ? lib->createAndAttach(u"Duplicate", 0, &host) : lib->create(u"Duplicate", 0);
        // An optimised build keeps both registrations out and answers -1 for the key, which tells
        // a refused duplicate apart from a key nobody registered.
        EXPECT_EQ(r.code, -1) << (attach ? "createAndAttach" : "create");
        EXPECT_FALSE(r.object);
    }
    // Only kind 0 was registered twice; kind 2 under the same identifier was never registered, so
    // it gets the ordinary -2.
    EXPECT_EQ(lib->create(u"Duplicate", 2).code, -2);
    // A duplicate spoils only its own key: another class in the same module is still created
    // normally.
    auto single = identity(lib->createOrThrow(u"Single", 0));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->classTag(), testkit::kProcessorLike);
}
#else
TEST(FactoryRegistryDeathTest, SecondRegistrationStopsACheckingBuild)
{
    // The threadsafe style re-runs the test binary in the child, so the duplicate registration
    // fires during that child's load and the check stops only the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ModuleLibrary::load(pmtest::testModule("TestKitDuplicate")),
                 "class registered twice under one identifier and kind");
}
#endif

// An exception escaping a creator is caught at the boundary and reported as -1 with no object, on
// both creation paths.
TEST_F(FactoryTest, CreatorThatThrowsGivesMinusOne)
{
    for (bool attach : {false, true}) {
        CreateResult r = attach ? lib->createAndAttach(u"Throws", 0, nullptr) : lib->create(u"Throws", 0);
        EXPECT_EQ(r.code, -1);
        EXPECT_FALSE(r.object);
    }
    try {
        lib->createOrThrow(u"Throws", 0);
        FAIL() << "expected an error";
    } catch (const HostError& e) {
        // The error text names the identifier in quotes, the kind and the numeric result.
        EXPECT_NE(std::string(e.what()).find("\"Throws\" of kind 0 failed to create (result -1)"),
                  std::string::npos)
            << e.what();
    }
}

// The host starts with one reference held by the test; after the failed attach, one addRef was
// seen and the count is back to 1, so the object's destruction gave back the reference it took.
TEST_F(FactoryTest, SetHostThatThrowsGivesMinusOneAndLeavesNothingBehind)
{
    CountingHost host;
    CreateResult r = lib->createAndAttach(u"ThrowsInSetHost", 0, &host);
    EXPECT_EQ(r.code, -1);
    EXPECT_FALSE(r.object);
    // The object took a host reference before throwing; it was destroyed and gave it back.
    EXPECT_EQ(host.addRefs, 1);
    EXPECT_EQ(host.count, 1);
}

// A creator that returns null yields success (0) with an empty object, so callers must check the
// object and not only the code.
TEST_F(FactoryTest, CreatorReturningNullCreatesNothing)
{
    CreateResult r = lib->create(u"Null", 0);
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(r.object);
}

// Only the kind 0 object receives setHost, once, and holds one host reference; the kind 2 object
// is attached without a call, and plain create never calls setHost at all.
TEST_F(FactoryTest, CreateAndAttachHandsTheHostOnlyToLegacyObjects)
{
    CountingHost host;
    {
        auto processor = identity(lib->createAndAttach(u"Dual", 0, &host).object);
        ASSERT_TRUE(processor);
        EXPECT_EQ(processor->hostCalls(), 1);
        EXPECT_EQ(host.count, 2); // the object holds one host reference

        auto panel = identity(lib->createAndAttach(u"Dual", 2, &host).object);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->hostCalls(), 0);

        auto created = identity(lib->createOrThrow(u"Dual", 0));
        EXPECT_EQ(created->hostCalls(), 0); // create never calls setHost
    }
    EXPECT_EQ(host.count, 1); // released when the processor was destroyed
}

TEST_F(FactoryTest, NewObjectStartsAtOneAndLastReleaseDestroysIt)
{
    CountingHost host;
    CreateResult r = lib->createAndAttach(u"Dual", 0, &host);
    ASSERT_EQ(r.code, 0);
    // detach takes the raw pointer out of the wrapper, so the explicit releases below are the only
    // ones and their returned counts can be checked exactly.
    pmhost::abi::IMpUnknown* object = r.object.detach();
    EXPECT_EQ(object->addRef(), 2);
    EXPECT_EQ(object->release(), 1);
    EXPECT_EQ(host.count, 2);
    EXPECT_EQ(object->release(), 0);
    // The second release returns 0 and the host count drops from 2 to 1 at the same moment,
    // showing destruction happens on the last release.
    EXPECT_EQ(host.count, 1); // destroyed: the host reference came back
}

// The text is "MS Compiler V" followed by major*100+minor of the building compiler and the build
// suffix; a compiler at version 12.3, for example, gives "MS Compiler V1203 (Release)" in an
// optimised build.
TEST_F(FactoryTest, KitInfoReportsVersionAndBuild)
{
    int32_t version = 0;
    char16_t text[64];
    ASSERT_EQ(lib->factory()->getKitInfo(&version, 64, text), 0);
    EXPECT_EQ(version, 30800);
#if defined(NDEBUG)
    const std::u16string suffix = u" (Release)";
#else
    const std::u16string suffix = u" (Debug)";
#endif
#if defined(__clang__) // which also says it is a (very old) GNU compiler
    // Clang also defines the GNU version macros, so it must be tested first or the wrong number
    // would be expected.
    const std::string number = std::to_string(__clang_major__ * 100 + __clang_minor__);
#else
    const std::string number = std::to_string(__GNUC__ * 100 + __GNUC_MINOR__);
#endif
    EXPECT_EQ(std::u16string(text), u"MS Compiler V" + widen(number) + suffix);
}

// The buffer is pre-filled with '#' so any unit written at or past maxChars shows up; a negative
// maxChars is checked as a limit of 0.
TEST_F(FactoryTest, KitInfoNeverWritesPastMaxChars)
{
    const std::u16string full = lib->kitInfo().text;
    ASSERT_FALSE(full.empty());
    for (int32_t maxChars : {-1, 0, 1, 5, int32_t(full.size()), int32_t(full.size() + 1)}) {
        char16_t buffer[64];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        int32_t version = 0;
        const int32_t code = lib->factory()->getKitInfo(&version, maxChars, buffer);
        const int32_t limit = std::max(maxChars, 0);
        for (int i = limit; i < 64; ++i)
            ASSERT_EQ(buffer[i], u'#') << "wrote at " << i << " with maxChars " << maxChars;
        // Below 1 there is no room even for the terminator, so the call reports -1 and writes
        // nothing.
        if (maxChars < 1) {
            EXPECT_EQ(code, -1);
            continue;
        }
        // At most maxChars-1 units are kept plus a terminator: with maxChars 5 the buffer holds
        // the first four units and the code is -1; with the full length it loses one unit and
        // still fails, and only with length+1 does it return 0.
        const size_t kept = std::min<size_t>(full.size(), size_t(maxChars - 1));
        EXPECT_EQ(std::u16string(buffer), full.substr(0, kept)) << "maxChars " << maxChars;
        EXPECT_EQ(code, kept == full.size() ? 0 : -1);
    }
}

#if !defined(NDEBUG)
TEST(FactoryDeathTest, CreatorHandingOverTwoReferencesStopsACheckingBuild)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Loading and creating both run inside the death statement, so the child process is the one
    // that meets the refcount check on an object handed over with two references.
    EXPECT_DEATH(
        {
            auto lib = ModuleLibrary::load(pmtest::testModule("TestKit"));
            lib->create(u"CountedTwice", 0);
        },
        "refcount == 1");
}
#endif

} // namespace
