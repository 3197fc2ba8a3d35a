// Replays the seed corpora of the bus fuzz targets (packet reader and
// stream splitter), so every seed (and every input that once found a fault)
// runs with the ordinary suite.
#include <filesystem>
#include <gtest/gtest.h>

#include "BusTestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int FuzzBusStream(const uint8_t* data, size_t size);

namespace {

void ReplayCorpus(const char* folder, int (*target)(const uint8_t*, size_t))
{
    namespace fs = std::filesystem;
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const std::string bytes = bustest::ReadFile(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        ++files;
    }
    EXPECT_GT(files, 0u) << folder << " is empty";
}

} // namespace

TEST(BusPacketCorpus, EverySeedReplays)
{
    ReplayCorpus(QEL_BUS_PACKET_CORPUS, &LLVMFuzzerTestOneInput);
}

TEST(BusPacketCorpus, EveryStreamSeedReplays)
{
    ReplayCorpus(QEL_BUS_STREAM_CORPUS, &FuzzBusStream);
}
