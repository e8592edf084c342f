// The images the decoder tests read: WAV images from the engine's own WAV
// writer and Ogg Vorbis images from tools/oggfile, written to files named
// after the running test (tests of a folder run side by side) in a folder
// of the test process's own, removed with them when the process ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "oggfile/OggFile.h"
#include "zbal/WavWriter.h"

namespace zbaltest {

class TestFileFolder {
public:
    TestFileFolder()
    {
        std::string pattern = ::testing::TempDir() + "zbal-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern + "/";
    }
    ~TestFileFolder()
    {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    TestFileFolder(const TestFileFolder&) = delete;
    TestFileFolder& operator=(const TestFileFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

inline const std::string& TestFilePath()
{
    static const TestFileFolder folder;
    return folder.Path();
}

inline std::string WriteTestFile(const std::string& suffix, const std::vector<uint8_t>& bytes)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string path = TestFilePath() + test->test_suite_name() + "_" + test->name() + suffix;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Samples whose bytes count up, so every frame's place can be read back.
inline std::vector<uint8_t> CountingBytes(size_t bytes)
{
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i) data[i] = uint8_t(i * 7 + i / 251);
    return data;
}

// The head of the layout, the samples, then any chunks after the data.
inline std::vector<uint8_t> WavImage(const WavLayout& layout, const std::vector<uint8_t>& samples, const std::vector<WavChunk>& after = {})
{
    std::vector<uint8_t> image = Wav_MakeHead(layout, uint32_t(samples.size()));
    image.insert(image.end(), samples.begin(), samples.end());
    for (const WavChunk& chunk : after) Wav_AppendChunk(image, chunk);
    return image;
}

inline WavLayout Pcm(int32_t channels, int32_t rate, int32_t bits)
{
    WavLayout layout;
    layout.format = {channels, rate, bits, false};
    return layout;
}

} // namespace zbaltest
