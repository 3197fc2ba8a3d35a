/*
 * Checks the three-key DES buffer cipher against published example vectors, then against itself by
 * enciphering and deciphering. A test sets a 24-byte key, enciphers a buffer and compares the
 * returned length and the bytes. Enciphering writes its padding into the input past the given
 * length, so the buffers here keep at least 8 spare bytes behind the data. The later tests cover
 * refused lengths, a wrong key and a cipher whose key was not set.
 */
#include <gtest/gtest.h>

#include "tests/bus/BusTestSupport.h"
#include "bus/VYNInternal.h"

using bustest::Bytes;
using bustest::Hex;

TEST(Des3Cipher, NistThreeKeyExample)
{
    Des3Cipher cipher;
    cipher.SetDes3Key(bustest::NistKey().data());
    std::vector<uint8_t> in = Bytes("The qufck brown fox jump");
    in.resize(in.size() + 8);
    std::vector<uint8_t> out(in.size());
    ASSERT_EQ(cipher.Des3BufEncrypt(in.data(), out.data(), 24), 32);
    out.resize(24); // the padding block follows the example's three blocks
    EXPECT_EQ(out, Hex("A826FD8CE53B855F CCE21C8112256FE6 68D5C05DD9B6B900"));
}

TEST(Des3Cipher, EqualKeysGiveSingleDes)
{
    // FIPS 81 single-DES example: key 0123456789ABCDEF, "Now is t".
    const auto k = Hex("0123456789ABCDEF");
    std::vector<uint8_t> key;
    // With three equal keys the encipher, decipher, encipher sequence undoes its own first two
    // steps, so one DES pass remains.
    for (int i = 0; i < 3; ++i) key.insert(key.end(), k.begin(), k.end());
    Des3Cipher cipher;
    cipher.SetDes3Key(key.data());
    std::vector<uint8_t> in = Bytes("Now is t");
    in.resize(16);
    std::vector<uint8_t> out(16);
    ASSERT_EQ(cipher.Des3BufEncrypt(in.data(), out.data(), 8), 16);
    out.resize(8);
    EXPECT_EQ(out, Hex("3FA40E8A984D4815"));
}

TEST(Des3Cipher, PaddingLengthsAndRoundTrip)
{
    struct Case {
        uint32_t len;
        int padded;
    };
    // The padded length is (len / 8 + 1) * 8: 7 gives 8, but 8 gives 16, because a whole number of
    // blocks still gets a full block of padding.
    const Case cases[] = {{0, 8}, {1, 8}, {7, 8}, {8, 16}, {9, 16}, {1200, 1208}};
    Des3Cipher cipher;
    cipher.SetDes3Key(bustest::NistKey().data());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        std::vector<uint8_t> data(c.len + 8), out(c.len + 8), back(c.len + 8);
        for (uint32_t i = 0; i < c.len; ++i) data[i] = uint8_t(i * 7 + 1);
        const std::vector<uint8_t> original(data.begin(), data.begin() + c.len);
        ASSERT_EQ(cipher.Des3BufEncrypt(data.data(), out.data(), c.len), c.padded);
        // Every padding byte holds the padding length: 9 bytes grow to 16, so seven bytes of 7
        // follow the data.
        const uint8_t pad = uint8_t(c.padded - int(c.len));
        for (int i = int(c.len); i < c.padded; ++i) EXPECT_EQ(data[i], pad) << "padding is written into the input";
        bool paddingOk = false;
        ASSERT_EQ(cipher.Des3BufDecrypt(out.data(), back.data(), uint32_t(c.padded), &paddingOk), int(c.len));
        EXPECT_TRUE(paddingOk);
        EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + c.len), original);
    }
}

TEST(Des3Cipher, DecipherRefusesPartialBlocks)
{
    Des3Cipher cipher;
    std::vector<uint8_t> in(32, 0x41), out(32, 0);
    for (uint32_t len : {0u, 1u, 7u, 9u, 15u, 31u})
        EXPECT_EQ(cipher.Des3BufDecrypt(in.data(), out.data(), len), Des3Cipher::kBadLength) << len;
    EXPECT_EQ(out, std::vector<uint8_t>(32, 0)) << "nothing is deciphered";
}

TEST(Des3Cipher, LoosePaddingIsKeptButReported)
{
    // A wrong key is not detected: the length lands between len - 8 and len.
    Des3Cipher right, wrong;
    right.SetDes3Key(bustest::NistKey().data());
    std::vector<uint8_t> badKey(24, 0x5A);
    wrong.SetDes3Key(badKey.data());
    int mismatches = 0;
    for (int trial = 0; trial < 64; ++trial) {
        std::vector<uint8_t> data(40), enc(40), dec(40);
        for (int i = 0; i < 30; ++i) data[i] = uint8_t(trial * 31 + i);
        ASSERT_EQ(right.Des3BufEncrypt(data.data(), enc.data(), 30), 32);
        // Starts as the opposite of the expected answer, so a flag that was not written cannot
        // count as a mismatch.
        bool paddingOk = true;
        const int n = wrong.Des3BufDecrypt(enc.data(), dec.data(), 32, &paddingOk);
        EXPECT_GE(n, 24);
        EXPECT_LE(n, 32);
        const uint8_t last = dec[31];
        // Only the last byte decides the length: 5 gives 27, while 0 or 0x41 is no padding length
        // and leaves 32.
        EXPECT_EQ(n, last >= 1 && last <= 8 ? 32 - last : 32);
        mismatches += paddingOk ? 0 : 1;
    }
    // Counted over all trials, because a wrong key can by chance yield valid padding, such as a
    // last byte of 1.
    EXPECT_GT(mismatches, 0);
}

TEST(Des3Cipher, NewCipherHasAllZeroKey)
{
    Des3Cipher fresh, zero;
    const uint8_t key[24] = {};
    zero.SetDes3Key(key);
    std::vector<uint8_t> a(16, 3), b(16, 3), outA(16), outB(16);
    ASSERT_EQ(fresh.Des3BufEncrypt(a.data(), outA.data(), 8), 16);
    ASSERT_EQ(zero.Des3BufEncrypt(b.data(), outB.data(), 8), 16);
    EXPECT_EQ(outA, outB);
}
