/*
 * Checks how the Firebird client library is found and what its absence does. Instance loads
 * libfbclient.so.2 and returns the same object on every call. Load tries its candidates in order,
 * passing over a file that cannot be opened and one that opens but lacks isc_attach_database. When
 * nothing loads, each sampling method of FirebirdCounterSource gives an empty sample and exactly
 * one error entry.
 */
#include <gtest/gtest.h>

#include "firebird/FbClientLibrary.h"
#include "firebird/FirebirdCounterSource.h"
#include "tests/firebird/RecordedFailures.h"

using namespace mirkal;
using namespace mirkal::firebird;

namespace {

TEST(FbClientLibrary, TheInstalledClientLoads) {
    const FbClientLibrary& library = FbClientLibrary::Instance();
    ASSERT_TRUE(library.IsLoaded()) << library.LoadError();
    EXPECT_EQ(library.FileName(), "libfbclient.so.2");
    EXPECT_EQ(&library, &FbClientLibrary::Instance());
}

TEST(FbClientLibrary, ACandidateWithoutTheCallsGivesWayToTheNext) {
    // libc opens but lacks the client calls, and the second name does not exist, so only the third
    // candidate can succeed.
    const auto library = FbClientLibrary::Load({"libc.so.6", "libmirkal-missing-client.so", "libfbclient.so.2"});
    ASSERT_TRUE(library->IsLoaded()) << library->LoadError();
    EXPECT_EQ(library->FileName(), "libfbclient.so.2");
}

TEST(FbClientLibrary, AMissingLibraryOrSymbolBecomesOneErrorEntryPerSampling) {
    struct Row {
        const char* name;
        std::vector<std::string> candidates;
        const char* expected;
    } rows[] = {
        {"NoLibrary", {"libmirkal-missing-client.so", "libmirkal-missing-too.so"},
         "Cannot load the Firebird client library: libmirkal-missing-client.so"},
        {"NotAClient", {"libc.so.6"}, "Cannot load the Firebird client library: libc.so.6 lacks isc_attach_database"},
    };
    // The password is never part of the expected entries.
    const ConnectionSettings c{"dbhost", "/db/a.fdb", "SYSDBA", "secret-pw"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto library = FbClientLibrary::Load(row.candidates);
        EXPECT_FALSE(library->IsLoaded());
        EXPECT_NE(library->LoadError().find(row.expected), std::string::npos) << library->LoadError();

        FirebirdCounterSource source(library.get());
        mirkal::testing::RecordedFailures errors;
        // The sample starts non-zero so that the reset to an empty sample can be seen.
        TCounterSample sample{1, 2, 3, 4, 5};
        sample = errors.Keep(source.SampleByServicesApi(c));
        EXPECT_EQ(sample, TCounterSample{});
        sample = errors.Keep(source.SampleByDatabaseInfo(c));
        sample = errors.Keep(source.SampleByTempTables(c));
        ASSERT_EQ(errors.entries.size(), 3u);
        for (const std::string& entry : errors.entries)
            EXPECT_EQ(entry, "dbhost, /db/a.fdb\r\n" + library->LoadError());
    }
}

} // namespace
