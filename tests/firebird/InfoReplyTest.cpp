/*
 * Tests the decoding of database info replies. ReadInfoInteger turns a run of little-endian bytes
 * into a signed int64_t. ApplyDatabaseInfoReply walks clusters of item byte, two-byte length and
 * value, and fills a TCounterSample from them. AddCluster and Le4 build clusters, and FullReply
 * pads them with zeros to 32766 bytes like a full reply buffer. The cases cover each counter item,
 * an unknown item skipped by its length, repeated active-transaction clusters being counted, data
 * after isc_info_end, and replies that start with an error, are truncated, are zero-filled,
 * overrun the buffer or lack an end marker.
 */
#include <gtest/gtest.h>
#include <ibase.h>

#include <vector>

#include "firebird/InfoReply.h"

using namespace mirkal;
using namespace mirkal::firebird;

namespace {

using Bytes = std::vector<unsigned char>;

// The sign comes from the top bit of the last byte: {0x00, 0x00, 0x80} is -2^23 = -8388608. Both
// zero bytes and more than eight bytes give 0.
TEST(ReadInfoInteger, DecodesOneToEightLittleEndianSignedBytes) {
    struct Row {
        const char* name;
        Bytes value;
        int64_t expected;
    } rows[] = {
        {"OneByte", {0x03}, 3},
        {"OneByteNegative", {0xFF}, -1},
        {"TwoBytes", {0x34, 0x12}, 0x1234},
        {"FourBytes", {0xD2, 0x04, 0x00, 0x00}, 1234},
        {"FourBytesTopBitIsSign", {0x01, 0x00, 0x00, 0x80}, -2147483647},
        {"EightBytesAbove2Pow31", {0x01, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}, 2147483649LL},
        {"EightBytesAbove2Pow32", {0x00, 0xF2, 0x05, 0x2A, 0x01, 0x00, 0x00, 0x00}, 5000000000LL},
        {"EightBytesMinusOne", Bytes(8, 0xFF), -1},
        {"ThreeBytesNegative", {0x00, 0x00, 0x80}, -8388608},
        {"NoBytes", {}, 0},
        {"NineBytes", Bytes(9, 0x01), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReadInfoInteger(row.value.data(), row.value.size()), row.expected);
    }
}

void AddCluster(Bytes& reply, unsigned char item, const Bytes& value) {
    reply.push_back(item);
    // The length is written low byte first, two bytes.
    reply.push_back(static_cast<unsigned char>(value.size() & 0xFF));
    reply.push_back(static_cast<unsigned char>(value.size() >> 8));
    reply.insert(reply.end(), value.begin(), value.end());
}

// 1234 = 0x04D2 gives D2 04 00 00.
Bytes Le4(uint32_t v) { return {Bytes::value_type(v), Bytes::value_type(v >> 8), Bytes::value_type(v >> 16), Bytes::value_type(v >> 24)}; }

// A reply as the server sends it, zero-padded to the full reply buffer.
Bytes FullReply(const Bytes& clusters) {
    Bytes reply = clusters;
    reply.resize(32766, 0);
    return reply;
}

// The unknown item 62 is skipped by its one-byte length. Three active clusters give a count of 3;
// the one after isc_info_end would make it 4.
TEST(ApplyDatabaseInfoReply, ReadsEachItemByItsLengthAndCountsActiveClusters) {
    Bytes clusters;
    AddCluster(clusters, isc_info_oldest_transaction, Le4(1234));
    AddCluster(clusters, isc_info_oldest_snapshot, Le4(1240));
    AddCluster(clusters, 62 /* dialect, not used */, {0x03});
    AddCluster(clusters, isc_info_oldest_active, Le4(1238));
    AddCluster(clusters, isc_info_next_transaction, {0x00, 0xF2, 0x05, 0x2A, 0x01, 0x00, 0x00, 0x00});
    AddCluster(clusters, isc_info_sweep_interval, Le4(5000));
    for (uint32_t id : {1238u, 1245u, 1249u})
        AddCluster(clusters, isc_info_active_transactions, Le4(id));
    clusters.push_back(isc_info_end);
    AddCluster(clusters, isc_info_active_transactions, Le4(1)); // after the end: ignored

    const Bytes reply = FullReply(clusters);
    TCounterSample sample;
    ApplyDatabaseInfoReply(reply.data(), reply.size(), sample);
    EXPECT_EQ(sample, (TCounterSample{1234, 1240, 1238, 5000000000LL, 3, 5000}));
}

// head holds oldest interesting 77 and one active transaction.
TEST(ApplyDatabaseInfoReply, StopsWhereTheReplyStopsOrBreaks) {
    Bytes head;
    AddCluster(head, isc_info_oldest_transaction, Le4(77));
    AddCluster(head, isc_info_active_transactions, Le4(80));

    struct Row {
        const char* name;
        Bytes reply;
        TCounterSample expected;
    } rows[] = {
        {"ErrorFirst", FullReply([] { Bytes r; AddCluster(r, isc_info_error, {0x01}); AddCluster(r, isc_info_oldest_transaction, Le4(5)); return r; }()), {}},
        {"TruncatedCountsOnlyWhatCameBefore", FullReply([&] { Bytes r = head; r.push_back(isc_info_truncated); AddCluster(r, isc_info_active_transactions, Le4(81)); return r; }()), {77, 0, 0, 0, 1}},
        {"ZeroFilledAfterAFailedCall", Bytes(32766, 0), {}},
        // A cluster whose length runs past the buffer is not read.
        {"ClusterPastTheEnd", [&] { Bytes r = head; r.insert(r.end(), {isc_info_next_transaction, 0x08, 0x00, 0x01}); return r; }(), {77, 0, 0, 0, 1}},
        {"NoEndMarker", head, {77, 0, 0, 0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh sample each row, so the expected values come from the reply alone.
        TCounterSample sample;
        ApplyDatabaseInfoReply(row.reply.data(), row.reply.size(), sample);
        EXPECT_EQ(sample, row.expected);
    }
}

} // namespace
