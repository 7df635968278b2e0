/*
 * Tests the builders of the Firebird parameter blocks against exact byte strings: the database
 * attach block, the service attach and header-statistics start blocks, the service manager name,
 * and two fixed byte arrays.
 */
#include <gtest/gtest.h>

#include <string>

#include "firebird/ParameterBlocks.h"

using namespace mirkal::firebird;
using namespace std::string_literals;

namespace {

// With no third argument a default connect limit is written; passing 300 changes only the bytes
// from offset 13 onward.
TEST(ParameterBlocks, DatabaseBlockCarriesVersionUserPasswordAndConnectLimit) {
    EXPECT_EQ(DatabaseParameterBlock("SYSDBA", "abcdefgh").Value(),
              "\x01\x1c\x06SYSDBA\x1d\x08" "abcdefgh" "\x39\x04\x14\x00\x00\x00"s);
    EXPECT_EQ(DatabaseParameterBlock("SYSDBA", "pw", 300).Value().substr(13), "\x39\x04\x2c\x01\x00\x00"s);
}

TEST(ParameterBlocks, ServiceBlocksFollowTheServicesApiLayout) {
    EXPECT_EQ(ServiceAttachBlock("SYSDBA", "pw", 5).Value(), "\x02\x02\x1c\x06SYSDBA\x1d\x02pw\x39\x04\x05\x00\x00\x00"s);
    // The path is copied into the block as given.
    EXPECT_EQ(HeaderStatisticsStartBlock("/db/a.fdb").Value(), "\x0b\x6a\x09\x00/db/a.fdb\x6c\x04\x00\x00\x00"s);
    const std::string longPath(300, 'p');
    // A 300-byte path is accepted by this block, unlike a 256-byte user or password; only its
    // first four bytes are checked.
    EXPECT_EQ(HeaderStatisticsStartBlock(longPath).Value().substr(0, 4), "\x0b\x6a\x2c\x01"s);
}

TEST(ParameterBlocks, ValuesTooLongForTheirLengthByteAreRefused) {
    const std::string tooLong(256, 'u');
    EXPECT_FALSE(DatabaseParameterBlock(tooLong, "pw").Ok());
    EXPECT_FALSE(ServiceAttachBlock("SYSDBA", tooLong).Ok());
    // 255 bytes is the largest value accepted; 256 is refused.
    EXPECT_TRUE(DatabaseParameterBlock(std::string(255, 'u'), "pw").Ok());
    const auto refused = DatabaseParameterBlock("SYSDBA", tooLong);
    EXPECT_EQ(refused.Why(), "Password is longer than 255 bytes");
    // The refusal names the field but never includes its value.
    EXPECT_EQ(refused.Why().find(tooLong), std::string::npos) << "password in a message";
}

TEST(ParameterBlocks, ServiceManagerNameFollowsTheServer) {
    // An empty server gives the bare name; otherwise the server text, including any port suffix,
    // is kept before the colon.
    EXPECT_EQ(ServiceManagerName(""), "service_mgr");
    EXPECT_EQ(ServiceManagerName("dbhost"), "dbhost:service_mgr");
    EXPECT_EQ(ServiceManagerName("dbhost/3051"), "dbhost/3051:service_mgr");
}

TEST(ParameterBlocks, FixedItemsAndTransactionParameters) {
    EXPECT_EQ(std::string(kDatabaseInfoItems.begin(), kDatabaseInfoItems.end()), "\x68\x6a\x69\x6b\x6d\x1f\x01"s);
    EXPECT_EQ(std::string(kTempTablesTransactionBlock.begin(), kTempTablesTransactionBlock.end()),
              "\x03\x08\x0f\x11\x07"s);
}

} // namespace
