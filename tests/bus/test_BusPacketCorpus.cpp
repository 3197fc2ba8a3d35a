// Replays the seed corpus of the bus packet fuzz target, so every seed (and
// every input that once found a fault) runs with the ordinary suite.
#include <filesystem>
#include <gtest/gtest.h>

#include "BusTestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(BusPacketCorpus, EverySeedReplays)
{
    namespace fs = std::filesystem;
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(QEL_BUS_PACKET_CORPUS)) {
        if (!entry.is_regular_file())
            continue;
        const std::string bytes = bustest::ReadFile(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        ++files;
    }
    EXPECT_GT(files, 0u) << "the corpus folder is empty";
}
