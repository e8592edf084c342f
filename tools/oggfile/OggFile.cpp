/*
 * Synthesises a sine tone and encodes it in memory, as Ogg Vorbis through libvorbisenc or as
 * 16-bit WAV. The Vorbis path has a fixed order: header packets, then chunks of samples drained
 * into pages as they come, then a zero-length write that ends the stream, a last drain and a
 * flush. One struct owns the libvorbis and libogg state of a single encode, and finished pages are
 * appended to one growing byte vector.
 */
#include "oggfile/OggFile.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "zbal/WavWriter.h"

namespace {

void AppendPage(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

struct Encoder {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;

    explicit Encoder(const OggClip& clip)
    {
        vorbis_info_init(&info);
        if (vorbis_encode_init_vbr(&info, clip.channels, clip.sampleRate, clip.quality) != 0) std::abort();
        vorbis_comment_init(&comment);
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&stream, 0x51A7);
    }
    // Reverse order of the constructor: the block refers to the dsp state and the dsp state to the
    // info, so each is cleared before what it leans on.
    ~Encoder()
    {
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Flushing, rather than pageout, closes the page after the codebooks, so the first audio
    // packet starts a fresh page as Vorbis in Ogg requires.
    void WriteHeaders(std::vector<uint8_t>& out)
    {
        ogg_packet identification;
        ogg_packet comments;
        ogg_packet codebooks;
        vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &codebooks);
        ogg_stream_packetin(&stream, &identification);
        ogg_stream_packetin(&stream, &comments);
        ogg_stream_packetin(&stream, &codebooks);
        ogg_page page;
        while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);
    }

    void Drain(std::vector<uint8_t>& out, int64_t statedFrames)
    {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_page page;
                if (packet.e_o_s != 0 && statedFrames >= 0) {
                    // The last packet on a page of its own: a reader takes
                    // the sound's start from the first page's granule, which
                    // must stay true.
                    while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);
                    // The last page takes its granule from this packet. A statedFrames of 0 counts
                    // as stated; a negative one leaves the encoder's own length.
                    packet.granulepos = statedFrames;
                }
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) AppendPage(out, page);
            }
        }
    }
};

} // namespace

std::vector<uint8_t> OggFile_Encode(const OggClip& clip)
{
    std::vector<uint8_t> out;
    Encoder encoder(clip);
    encoder.WriteHeaders(out);
    constexpr int64_t kChunk = 1024;
    double phase = 0.0;
    for (int64_t done = 0; done < clip.frames; done += kChunk) {
        const int64_t count = std::min(kChunk, clip.frames - done);
        float** channels = vorbis_analysis_buffer(&encoder.dsp, int(count));
        for (int64_t i = 0; i < count; ++i) {
            // Runs from 0 at the first frame to 1 at the last: a sweep from 1000 to 2000 Hz over 5
            // frames gives 1000, 1250, 1500, 1750, 2000. A single frame would divide by zero,
            // hence the guard.
            const double along = clip.frames > 1 ? double(done + i) / double(clip.frames - 1) : 0.0;
            const double frequency = clip.frequency + (clip.sweepTo - clip.frequency) * along;
            const float sample = float(clip.amplitude * std::sin(phase));
            // Summing the phase step by step, across chunks too, keeps the wave unbroken while the
            // frequency changes.
            phase += 2.0 * M_PI * frequency / clip.sampleRate;
            for (int32_t c = 0; c < clip.channels; ++c) channels[c][i] = sample;
        }
        vorbis_analysis_wrote(&encoder.dsp, int(count));
        encoder.Drain(out, clip.statedFrames);
    }
    vorbis_analysis_wrote(&encoder.dsp, 0);
    encoder.Drain(out, clip.statedFrames);
    ogg_page page;
    while (ogg_stream_flush(&encoder.stream, &page) != 0) AppendPage(out, page);
    return out;
}

bool OggFile_Write(const std::string& path, const OggClip& clip)
{
    const std::vector<uint8_t> bytes = OggFile_Encode(clip);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs first, so the file is closed even after a short write, and a failure to flush
    // its buffer counts as a failed write.
    return std::fclose(file) == 0 && written;
}

std::vector<uint8_t> OggFile_WavTone(double hertz, double amplitude, int32_t frames)
{
    std::vector<uint8_t> image;
    const auto header = Wav_MakeHeader({1, 48000, 16, false}, uint32_t(frames * 2));
    image.assign(header.begin(), header.end());
    for (int32_t i = 0; i < frames; ++i) {
        // Full scale is 32767, so the amplitude must stay within 1 to fit 16 bits. At 12000 Hz and
        // amplitude 1, frame 1 is sin(pi/2), giving 32767, stored low byte first as FF 7F.
        const auto sample = int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hertz * i / 48000.0)));
        image.push_back(uint8_t(sample & 0xFF));
        image.push_back(uint8_t((sample >> 8) & 0xFF));
    }
    return image;
}
